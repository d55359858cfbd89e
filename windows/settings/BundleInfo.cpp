/*
 * Fills the About page's information from values compiled in as macros.
 */
#include "windows/settings/BundleInfo.h"

namespace ventiq {

BundleInfo BundleInfo::current() {
    return BundleInfo{VENTIQ_SHORT_VERSION, VENTIQ_BUILD_NUMBER, VENTIQ_RIGHTS_NOTICE};
}

}  // namespace ventiq
