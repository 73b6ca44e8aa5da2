/*
 * Shows a number as a small drawn icon in the notification area. SetValue, SetIcon and SetTip
 * write into m_data, the one record that goes with each shell request, so Add sends whatever was
 * prepared before it. SetColor only stores the colour, which appears with the next drawing. Add
 * and Delete keep m_shown in line with the shell's answers.
 */
#include "app/view/tray_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "platform/text/crt_printf.h"
#include "sdk/core/sensor.h"

namespace {

constexpr int TRAY_FONT_HEIGHT = 12;

struct stClassStyle {
    int classCode;
    stTrayIconStyle style;
};

constexpr stClassStyle CLASS_STYLES[] = {
    {SENSOR_CLASS_VOLTAGE, {0x008000, u" Voltage"}},
    {SENSOR_CLASS_TEMPERATURE, {0x21FF00, u" Temperature"}},
    {SENSOR_CLASS_FAN, {0x00D8FF, u" Fan"}},
    {SENSOR_CLASS_CURRENT, {0xF0F0F0, u" Current"}},
    {SENSOR_CLASS_POWER, {0x4040FF, u" Power"}},
    {SENSOR_CLASS_FAN_PWM, {0xC000C0, u" Fan PWM"}},
    {SENSOR_CLASS_PUMP_PWM, {0xE60000, u" Pump PWM"}},
    {SENSOR_CLASS_WATER_LEVEL, {0xFF4040, u" Water Level"}},
    {SENSOR_CLASS_POSITION, {0x0000E6, u" Position"}},
    {SENSOR_CLASS_UTILIZATION, {0x00FFB6, u" Utilization"}},
    {SENSOR_CLASS_CLOCK, {0xFF7CD3, u" Clock Speed"}},
    {SENSOR_CLASS_BANDWIDTH, {0xFFFF00, u" Bandwidth"}},
    {SENSOR_CLASS_PERFORMANCE, {0x5050FF, u" Performance"}},
};

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// An integral value within the range of int prints as one; any other (fractions, huge
// values, not a number) with one decimal, so no value reaches "%d" that int cannot hold.
bool PrintsAsInteger(float value) {
    // The smallest int, -2147483648, is exact as a float, and so is its negation, which serves as
    // the excluded upper bound. The largest int would round up to 2147483648 and let that value
    // through. So 12.0 prints as "12" and 12.5 as "12.5".
    return std::trunc(value) == value && value >= static_cast<float>(INT32_MIN) &&
           value < -static_cast<float>(INT32_MIN);
}

}  // namespace

stTrayIconStyle GetTrayIconStyle(int classWord) {
    for (const stClassStyle& entry : CLASS_STYLES) {
        if (entry.classCode == (classWord & SENSOR_CLASS_MASK)) {
            return entry.style;
        }
    }
    return {TRAY_DEFAULT_COLOR, u""};
}

CTrayIcon::CTrayIcon(int id, HWND window, UINT callbackMessage) {
    // Unsmoothed, so that every lit pixel of the small digits is the class colour itself.
    m_font.CreateFont(TRAY_FONT_HEIGHT, FW_NORMAL, 0, NONANTIALIASED_QUALITY, u"Tahoma");
    m_data.window = window;
    m_data.id = id;
    m_data.callbackMessage = callbackMessage;
}

CTrayIcon::~CTrayIcon() = default;

int CTrayIcon::SetValue(float value) {
    m_value = value;
    if (PrintsAsInteger(value)) {
        platform::FormatWide(m_valueText, std::size(m_valueText), u"%d", static_cast<int>(value));
    } else {
        platform::FormatWide(m_valueText, std::size(m_valueText), u"%.1f", value);
    }
    // RenderIcon draws m_valueText, so the text has to be formatted first.
    RenderIcon(0, 1);
    return Shell_NotifyIcon(NIM_MODIFY, &m_data);
}

void CTrayIcon::RenderIcon(int x, int y) {
    CBitmap image(TRAY_ICON_SIZE, TRAY_ICON_SIZE);
    image.Fill(RGB(0, 0, 0));
    image.DrawText(m_font, m_textColor, x, y, m_valueText);
    m_data.icon = CIcon(image);
}

int CTrayIcon::SetIcon(const CIcon& icon) {
    m_data.icon = icon;
    return Shell_NotifyIcon(NIM_MODIFY, &m_data);
}

void CTrayIcon::SetColor(COLORREF color) {
    m_textColor = color;
}

int CTrayIcon::SetTip(const char16_t* text) {
    int length = 0;
    while (text != nullptr && length < TRAY_TIP_LENGTH && text[length] != u'\0') {
        ++length;
    }
    // A cut after 127 units can fall inside a surrogate pair; its first half is then dropped,
    // which leaves 126 units. For null text the length stays 0 and the tip becomes empty.
    if (length == TRAY_TIP_LENGTH && IsHighSurrogate(text[length - 1])) {
        --length;
    }
    std::copy(text, text + length, m_data.tip);
    m_data.tip[length] = u'\0';
    return Shell_NotifyIcon(NIM_MODIFY, &m_data);
}

int CTrayIcon::Add() {
    if (m_shown != 0) {
        return 1;
    }
    // A refused add leaves m_shown at 0, so a later call tries again.
    m_shown = Shell_NotifyIcon(NIM_ADD, &m_data);
    return m_shown;
}

int CTrayIcon::Delete() {
    if (m_shown == 0) {
        return 0;
    }
    int result = Shell_NotifyIcon(NIM_DELETE, &m_data);
    // After a refused delete the icon still counts as shown, and the next call repeats the
    // request.
    if (result != 0) {
        m_shown = 0;
    }
    return result;
}
