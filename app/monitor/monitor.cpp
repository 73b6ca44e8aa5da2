#include "app/monitor/monitor.h"

#include "sdk/core/text_utils.h"

CMonitor::CMonitor(int type, const char* name) : type(type) {
    FormatToBuffer(this->name, sizeof this->name, "%s", name != nullptr ? name : "");
}
