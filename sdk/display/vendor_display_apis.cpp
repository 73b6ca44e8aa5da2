#include "sdk/display/adl_display_api.h"
#include "sdk/display/aspeed_io_display_api.h"
#include "sdk/display/ati_io_display_api.h"
#include "sdk/display/display_api.h"
#include "sdk/display/display_interface.h"
#include "sdk/display/intel_io_display_api.h"
#include "sdk/display/nvapi_display_api.h"
#include "sdk/display/nvidia_io_display_api.h"

CDisplayAPI* CreateVendorDisplayAPI(int apiType, CDisplayInterface* owner) {
    switch (apiType) {
        case DISPLAY_API_NVIDIA_IO:
            return new NVIDIA_DirectIO_DisplayAPI(owner);
        case DISPLAY_API_NVAPI:
            return new NVAPI_DisplayAPI(owner);
        case DISPLAY_API_ATI_IO:
            return new ATI_DirectIO_DisplayAPI(owner);
        case DISPLAY_API_ADL:
            return new ADL_SDK_DisplayAPI(owner);
        case DISPLAY_API_INTEL_IO:
            return new Intel_DirectIO_DisplayAPI(owner);
        case DISPLAY_API_ASPEED_IO:
            return new ASpeed_DirectIO_DisplayAPI(owner);
        default:
            return nullptr;
    }
}
