#pragma once

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

// Switches the whole process to a German locale, whose decimal separator is a comma, as a
// window toolkit does for a German desktop; restores the previous locale at the end. The
// locale comes from the build tree (CALVANEX_LOCALE_DIR); Active() is false on a machine that
// could not build it.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous != nullptr ? previous : "C";
        setenv("LOCPATH", CALVANEX_LOCALE_DIR, 1);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && localeconv()->decimal_point[0] == ',';
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, m_previous.c_str());
        unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};
