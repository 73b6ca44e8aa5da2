#include "sdk/hardware_monitors/chips/asus_wmi.h"

#include <new>

#include "platform/firmware/com.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "platform/text/code_page.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr int ASUS_WMI_CHIP_ID = 0x12C30011;
constexpr DWORD LOCK_WAIT_MS = 1000;
constexpr char16_t NAMESPACE_PATH[] = u"\\\\.\\root\\wmi";
constexpr char16_t CLASS_NAME[] = u"ASUSHW";
constexpr char16_t INSTANCE_PATH[] = u"ASUSHW.InstanceName='ACPI\\PNP0C14\\ASUSWMI_0'";
constexpr int NO_READING = -1;
constexpr int NOT_READY = 216;

enum : int {
    FIRMWARE_VOLTAGE = 0,
    FIRMWARE_TEMPERATURE = 1,
    FIRMWARE_FAN = 2,
    FIRMWARE_CURRENT = 3,
    FIRMWARE_CLASS_COUNT = 4,
};

enum : int {
    DATA_WHOLE = 0,
    DATA_WHOLE_TOO = 1,
    DATA_MILLIONTHS = 3,
};

template <typename Interface>
void ReleaseAndClear(Interface*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

CSensor* MakeSensor(int type, int channel) {
    switch (type) {
        case FIRMWARE_VOLTAGE:
            return new (std::nothrow) CVoltageSensor(channel);
        case FIRMWARE_TEMPERATURE:
            return new (std::nothrow) CTemperatureSensor(channel);
        case FIRMWARE_FAN:
            return new (std::nothrow) CFanSensor(channel);
        case FIRMWARE_CURRENT:
            return new (std::nothrow) CCurrentSensor(channel);
        default:
            return nullptr;
    }
}

}  // namespace

Asus_WMI_HardwareMonitor::Asus_WMI_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_ASUS_WMI, ASUS_WMI_CHIP_ID),
      m_ecMutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_EC)),
      m_isaMutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_ISABUS)) {
    FormatToBuffer(name, sizeof name, "%s", "Asus WMI");
}

Asus_WMI_HardwareMonitor::~Asus_WMI_HardwareMonitor() {
    Disconnect();
    delete[] m_sensors;
}

bool Asus_WMI_HardwareMonitor::Connect() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return false;
    }
    m_comEntered = true;
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    bool connected = SUCCEEDED(security) || security == RPC_E_TOO_LATE;
    connected =
        connected && SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IWbemLocator, reinterpret_cast<void**>(&m_locator)));
    if (connected) {
        m_namespace = SysAllocString(NAMESPACE_PATH);
        connected = m_namespace != nullptr &&
                    SUCCEEDED(m_locator->ConnectServer(m_namespace, nullptr, nullptr, nullptr, 0, nullptr,
                                                       nullptr, &m_services));
    }
    connected = connected && SUCCEEDED(CoSetProxyBlanket(m_services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE,
                                                         nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    if (connected) {
        BSTR className = SysAllocString(CLASS_NAME);
        connected = className != nullptr &&
                    SUCCEEDED(m_services->GetObject(className, 0, nullptr, &m_class, nullptr)) &&
                    m_class != nullptr;
        SysFreeString(className);
    }
    if (!connected) {
        Disconnect();
    }
    return connected;
}

void Asus_WMI_HardwareMonitor::Disconnect() {
    ReleaseAndClear(m_locator);
    ReleaseAndClear(m_services);
    ReleaseAndClear(m_class);
    SysFreeString(m_namespace);
    m_namespace = nullptr;
    if (m_comEntered) {
        CoUninitialize();
        m_comEntered = false;
    }
}

// Order: the EC mutex, then the ISA-bus mutex.
bool Asus_WMI_HardwareMonitor::Lock() {
    if (m_ecMutex == nullptr || m_isaMutex == nullptr ||
        WaitForSingleObject(m_ecMutex, LOCK_WAIT_MS) != WAIT_OBJECT_0) {
        return false;
    }
    if (WaitForSingleObject(m_isaMutex, LOCK_WAIT_MS) != WAIT_OBJECT_0) {
        ReleaseMutex(m_ecMutex);
        return false;
    }
    return true;
}

void Asus_WMI_HardwareMonitor::Unlock() {
    if (ReleaseMutex(m_isaMutex)) {
        ReleaseMutex(m_ecMutex);
    }
}

IWbemClassObject* Asus_WMI_HardwareMonitor::Call(const char16_t* method, const char16_t* argumentName,
                                                 uint8_t argument) {
    if (m_services == nullptr || m_class == nullptr) {
        return nullptr;
    }
    IWbemClassObject* signature = nullptr;
    IWbemClassObject* inputs = nullptr;
    bool ready = SUCCEEDED(m_class->GetMethod(method, 0, &signature, nullptr)) && signature != nullptr;
    if (ready && argumentName != nullptr) {
        ready = SUCCEEDED(signature->SpawnInstance(0, &inputs)) && inputs != nullptr;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UI1;
        value.bVal = argument;
        ready = ready && SUCCEEDED(inputs->Put(argumentName, 0, &value, 0));
    }
    IWbemClassObject* outputs = nullptr;
    if (ready) {
        BSTR path = SysAllocString(INSTANCE_PATH);
        BSTR name = SysAllocString(method);
        if (path == nullptr || name == nullptr ||
            FAILED(m_services->ExecMethod(path, name, 0, nullptr, inputs, &outputs, nullptr))) {
            ReleaseAndClear(outputs);
        }
        SysFreeString(path);
        SysFreeString(name);
    }
    ReleaseAndClear(inputs);
    ReleaseAndClear(signature);
    return outputs;
}

// The firmware's integer may come as any of the integer VARIANTs; a string or nothing is no
// value.
bool Asus_WMI_HardwareMonitor::ReadData(IWbemClassObject* outputs, const char16_t* property, int32_t* value) {
    if (outputs == nullptr) {
        return false;
    }
    VARIANT data;
    VariantInit(&data);
    bool read = SUCCEEDED(outputs->Get(property, 0, &data, nullptr, nullptr));
    if (read) {
        switch (data.vt) {
            case VT_I1:
                *value = data.cVal;
                break;
            case VT_UI1:
                *value = data.bVal;
                break;
            case VT_I2:
                *value = data.iVal;
                break;
            case VT_UI2:
                *value = data.uiVal;
                break;
            case VT_I4:
            case VT_UI4:
                *value = data.lVal;
                break;
            default:
                read = false;
                break;
        }
    }
    VariantClear(&data);
    return read;
}

uint32_t Asus_WMI_HardwareMonitor::GetVersion() {
    IWbemClassObject* outputs = Call(u"sensor_get_version", nullptr, 0);
    int32_t version = 0;
    const bool read = ReadData(outputs, u"Data", &version);
    ReleaseAndClear(outputs);
    return read ? static_cast<uint32_t>(version) : 0;
}

int Asus_WMI_HardwareMonitor::GetSensorCount() {
    IWbemClassObject* outputs = Call(u"sensor_get_number", nullptr, 0);
    int32_t count = -1;
    const bool read = ReadData(outputs, u"Data", &count);
    ReleaseAndClear(outputs);
    return read && count >= 0 && count <= MAX_SENSORS ? count : -1;
}

bool Asus_WMI_HardwareMonitor::GetSensorInfo(int index, int* type, char name[256], int* dataType) {
    IWbemClassObject* outputs = Call(u"sensor_get_info", u"Index", static_cast<uint8_t>(index));
    int32_t sensorType = -1;
    int32_t sensorDataType = -1;
    bool read = ReadData(outputs, u"Type", &sensorType) && ReadData(outputs, u"Data_Type", &sensorDataType);
    VARIANT text;
    VariantInit(&text);
    read = read && SUCCEEDED(outputs->Get(u"Name", 0, &text, nullptr, nullptr)) && text.vt == VT_BSTR;
    if (read) {
        platform::AnsiFromUtf16(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)), name, 256);
        *type = sensorType;
        *dataType = sensorDataType;
    }
    VariantClear(&text);
    ReleaseAndClear(outputs);
    return read;
}

bool Asus_WMI_HardwareMonitor::UpdateBuffer(int source) {
    IWbemClassObject* outputs = Call(u"sensor_update_buffer", u"Source", static_cast<uint8_t>(source));
    int32_t data = -1;
    const bool read = ReadData(outputs, u"Data", &data);
    ReleaseAndClear(outputs);
    return read && data == 0;
}

int Asus_WMI_HardwareMonitor::GetSensorValue(int index) {
    IWbemClassObject* outputs = Call(u"sensor_get_value", u"Index", static_cast<uint8_t>(index));
    int32_t value = NO_READING;
    const bool read = ReadData(outputs, u"Data", &value);
    ReleaseAndClear(outputs);
    return read ? value : NO_READING;
}

int Asus_WMI_HardwareMonitor::CreateSensors() {
    if (!Connect()) {
        return 0;
    }
    if (Lock()) {
        const int count = GetSensorCount();
        delete[] m_sensors;
        m_sensors = nullptr;
        m_count = count;
        if (count > 0) {
            m_sensors = new (std::nothrow) stAsusWMISensor[count];
            if (m_sensors == nullptr) {
                m_count = -1;
            }
        }
        int channels[FIRMWARE_CLASS_COUNT] = {};
        for (int i = 0; i < m_count; ++i) {
            m_sensors[i] = {nullptr, -1, -1};
            int type = -1;
            int dataType = -1;
            char sensorName[256] = {};
            if (!GetSensorInfo(i, &type, sensorName, &dataType) || type < 0 || type >= FIRMWARE_CLASS_COUNT) {
                continue;
            }
            CSensor* sensor = MakeSensor(type, channels[type]);
            if (sensor == nullptr) {
                continue;
            }
            ++channels[type];
            FormatToBuffer(sensor->name, sizeof sensor->name, "%s", sensorName);
            m_sensors[i] = {sensor, type, dataType};
            AddSensor(sensor);
        }
        Unlock();
    }
    return Update();
}

// 216 is what the firmware answers for an input it has not read yet.
int Asus_WMI_HardwareMonitor::Update() {
    if (m_count == -1 || !Lock()) {
        return 0;
    }
    const bool refreshed = UpdateBuffer(0);
    if (refreshed) {
        for (int j = 0; j < m_count; ++j) {
            const int value = GetSensorValue(j);
            CSensor* sensor = m_sensors[j].sensor;
            if (value == NO_READING || value == NOT_READY || sensor == nullptr) {
                continue;
            }
            sensor->raw = value;
            switch (m_sensors[j].dataType) {
                case DATA_WHOLE:
                case DATA_WHOLE_TOO:
                    sensor->SetValue(static_cast<float>(value), 1);
                    break;
                case DATA_MILLIONTHS:
                    sensor->SetValue(static_cast<float>(value) / 1000000.0f, 1);
                    break;
                default:
                    break;
            }
        }
    }
    Unlock();
    return refreshed ? 1 : 0;
}
