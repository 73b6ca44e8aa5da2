#include "app/view/tree_item.h"

#include <iterator>
#include <string>
#include <utility>

#include "app/view/tray_icon.h"
#include "platform/text/code_page.h"
#include "platform/text/crt_printf.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

int g_rowTemperatureUnit = TEMPERATURE_UNIT_CELSIUS;

constexpr size_t UNIT_TEXT_LENGTH = 511;
// Clocks show their minimum and maximum once the minimum is below this.
constexpr float CLOCK_UNSET_MIN = 1e8f;

// One number of a sensor line with its unit, or "stopped" for a clock that stands still.
class CRowNumberFormat {
public:
    CRowNumberFormat(int sensorClass, std::u16string unit) : m_class(sensorClass), m_unit(std::move(unit)) {}

    std::u16string Format(float x, bool isValue) const {
        char16_t text[UNIT_TEXT_LENGTH + 64];
        switch (m_class) {
            case SENSOR_CLASS_VOLTAGE:
                platform::FormatWide(text, std::size(text), u"%.2f V", x);
                break;
            case SENSOR_CLASS_TEMPERATURE:
                platform::FormatWide(text, std::size(text), u"%.1f %s", x, m_unit.c_str());
                break;
            case SENSOR_CLASS_FAN:
                platform::FormatWide(text, std::size(text), u"%d %s", TruncateToInt(x), m_unit.c_str());
                break;
            case SENSOR_CLASS_CURRENT:
                platform::FormatWide(text, std::size(text), u"%.2f A", x);
                break;
            case SENSOR_CLASS_POWER:
                platform::FormatWide(text, std::size(text), u"%.2f %s", x, m_unit.c_str());
                break;
            case SENSOR_CLASS_FAN_PWM:
            case SENSOR_CLASS_PUMP_PWM:
            case SENSOR_CLASS_WATER_LEVEL:
            case SENSOR_CLASS_LEVEL:
            case SENSOR_CLASS_UTILIZATION:
                platform::FormatWide(text, std::size(text), u"%d %%", TruncateToInt(x));
                break;
            case SENSOR_CLASS_POSITION:
                platform::FormatWide(text, std::size(text), u"%.2f", x);
                break;
            case SENSOR_CLASS_CAPACITY:
                platform::FormatWide(text, std::size(text), u"%.0f mWh", x);
                break;
            case SENSOR_CLASS_CASE_OPEN:
                return x > 0.0f ? u"1" : u"0";
            case SENSOR_CLASS_CLOCK:
                if (isValue && x <= 0.0f) {
                    return u"stopped";
                }
                platform::FormatWide(text, std::size(text), u"%.0f MHz", x);
                break;
            case SENSOR_CLASS_BANDWIDTH:
                platform::FormatWide(text, std::size(text), u"%.2f Mbps", x);
                break;
            case SENSOR_CLASS_PERFORMANCE:
                platform::FormatWide(text, std::size(text), u"%d", TruncateToInt(x));
                break;
            default:
                platform::FormatWide(text, std::size(text), u"%.1f", x);
                break;
        }
        return text;
    }

    bool ShowsMinMax(float min) const {
        switch (m_class) {
            case SENSOR_CLASS_CASE_OPEN:
                return false;
            case SENSOR_CLASS_CLOCK:
                return min < CLOCK_UNSET_MIN;
            case SENSOR_CLASS_VOLTAGE:
            case SENSOR_CLASS_TEMPERATURE:
            case SENSOR_CLASS_FAN:
            case SENSOR_CLASS_CURRENT:
            case SENSOR_CLASS_POWER:
            case SENSOR_CLASS_FAN_PWM:
            case SENSOR_CLASS_PUMP_PWM:
            case SENSOR_CLASS_WATER_LEVEL:
            case SENSOR_CLASS_POSITION:
            case SENSOR_CLASS_CAPACITY:
            case SENSOR_CLASS_LEVEL:
            case SENSOR_CLASS_UTILIZATION:
            case SENSOR_CLASS_BANDWIDTH:
            case SENSOR_CLASS_PERFORMANCE:
                return min < SENSOR_UNSET_MIN;
            default:
                return false;
        }
    }

private:
    int m_class;
    std::u16string m_unit;
};

// The unit that follows each number, for the classes that show one of their own choosing.
std::u16string UnitText(int sensorClass, const char* unit) {
    std::u16string sensorUnit = platform::Utf16FromAnsi(unit != nullptr ? unit : "");
    if (sensorUnit.size() > UNIT_TEXT_LENGTH) {
        sensorUnit.resize(UNIT_TEXT_LENGTH);
    }
    if (sensorClass == SENSOR_CLASS_TEMPERATURE) {
        return GetRowTemperatureUnit() == TEMPERATURE_UNIT_FAHRENHEIT ? u"\u00B0F" : u"\u00B0C";
    }
    if (sensorClass == SENSOR_CLASS_POWER) {
        if (sensorUnit.find(u'%') != std::u16string::npos) {
            return u"%";
        }
        return sensorUnit.empty() ? u"W" : sensorUnit;
    }
    return sensorUnit;
}

}  // namespace

void SetRowTemperatureUnit(int unit) {
    g_rowTemperatureUnit = unit;
}

int GetRowTemperatureUnit() {
    return g_rowTemperatureUnit;
}

CTreeItem::CTreeItem(const char16_t* name, int monitor, int device, int sensor, int classWord, HTREEITEM item)
    : monitor(monitor),
      device(device),
      sensor(sensor),
      classWord(classWord),
      minTime(SENSOR_UNSET_MIN),
      maxTime(SENSOR_UNSET_MAX),
      minValue(SENSOR_UNSET_MIN),
      maxValue(SENSOR_UNSET_MAX),
      treeItem(item) {
    SetName(name != nullptr ? name : u"");
}

void CTreeItem::SetName(std::u16string_view text) {
    text = text.substr(0, TREE_ITEM_NAME_SIZE - 1);
    text.copy(name, text.size());
    name[text.size()] = 0;
}

CTreeItem::~CTreeItem() {
    if (graphPoints != nullptr) {
        graphPoints->DeleteAll();
        delete graphPoints;
    }
}

int CTreeItem::FormatRowText(float, float, float, const char*, char16_t*, int) {
    return 0;
}

void CTreeItem::AddGraphPoint(uint32_t, float) {}

void CTreeItem::ClearGraphPoints() {
    // Each point is listed once, so the list's check for doubles (quadratic) is not needed.
    CTListIterator<C2DPoint> each(graphPoints);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        delete point;
    }
    if (graphPoints != nullptr) {
        graphPoints->RemoveAll();
    }
    minTime = SENSOR_UNSET_MIN;
    maxTime = SENSOR_UNSET_MAX;
    minValue = SENSOR_UNSET_MIN;
    maxValue = SENSOR_UNSET_MAX;
}

void CTreeItem::SetTrayIcon(CTrayIcon* icon) {
    if (icon != nullptr) {
        trayIcon = icon;
    }
}

CTreeItem2::CTreeItem2(const char16_t* name, int monitor, int device, int sensor, int classWord)
    : CTreeItem(name, monitor, device, sensor, classWord, nullptr) {
    graphPoints = new CTList<C2DPoint>;
}

CTreeItem2::~CTreeItem2() = default;

int CTreeItem2::FormatRowText(float value, float min, float max, const char* unit, char16_t* out, int size) {
    this->value = value;
    int sensorClass = classWord & SENSOR_CLASS_MASK;
    int temperatureUnit = GetRowTemperatureUnit();
    if (out == nullptr || size <= 0 ||
        (sensorClass == SENSOR_CLASS_TEMPERATURE && temperatureUnit != TEMPERATURE_UNIT_CELSIUS &&
         temperatureUnit != TEMPERATURE_UNIT_FAHRENHEIT)) {
        return 0;
    }
    CRowNumberFormat number(sensorClass, UnitText(sensorClass, unit));
    if (number.ShowsMinMax(min)) {
        platform::FormatWide(out, static_cast<size_t>(size), u"%s\t%s\t%s\t%s", name,
                             number.Format(value, true).c_str(), number.Format(min, false).c_str(),
                             number.Format(max, false).c_str());
    } else {
        platform::FormatWide(out, static_cast<size_t>(size), u"%s\t%s", name,
                             number.Format(value, true).c_str());
    }
    return 1;
}

void CTreeItem2::AddGraphPoint(uint32_t elapsedMs, float value) {
    auto seconds = static_cast<float>(elapsedMs / 1000.0);
    graphPoints->AddTail(new C2DPoint(seconds, value));
    if (minTime > seconds) {
        minTime = seconds;
    }
    if (maxTime < seconds) {
        maxTime = seconds;
    }
    if (minValue > value) {
        minValue = value;
    }
    if (maxValue < value) {
        maxValue = value;
    }
}

void CTreeItem2::SetTrayIcon(CTrayIcon* icon) {
    if (icon != nullptr) {
        trayIcon = icon;
        icon->Add();
    }
}
