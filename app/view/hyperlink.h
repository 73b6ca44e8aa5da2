#pragma once

#include <cstdint>

#include "platform/ui/types.h"

constexpr int HYPERLINK_URL_SIZE = 512;
constexpr COLORREF HYPERLINK_COLOR = 0xEE0000;

// A text that opens an address when clicked, drawn underlined in the link colour with a
// pointing hand over it. Its address starts empty; a link without one opens nothing.
class CHyperLink {
public:
    explicit CHyperLink(int id) : m_id(id) {}

    int GetId() const { return m_id; }
    COLORREF GetColor() const { return m_color; }
    const char16_t* GetURL() const { return m_url; }
    // At most HYPERLINK_URL_SIZE - 1 characters of it; null empties the address.
    void SetURL(const char16_t* url);
    // The click: the address goes to the desktop's default program.
    void OnClicked() const;

    // Above 32 when the desktop took the address; SE_ERR_NOASSOC for an empty one or one that
    // no program opens, without a message.
    static intptr_t GotoURL(const char16_t* url);

private:
    int m_id;
    char16_t m_url[HYPERLINK_URL_SIZE] = {};
    COLORREF m_color = HYPERLINK_COLOR;
};
