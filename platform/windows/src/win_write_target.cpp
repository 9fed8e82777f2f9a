#include "win_write_target.h"

#include <sys/stat.h>

#include "pv/write_target.h"
#include "win/win_file.h"
#include "win/win_module.h"

namespace win_detail {

bool resolve_write_target(const std::string& path, std::string* target) {
    std::string why;
    if (pv::check_write_target(path, target, &why)) return true;
    // Nothing under the name and no folder for it: as a create would report.
    struct stat st {};
    const bool missing = !path.empty() && ::lstat(path.c_str(), &st) != 0;
    SetLastError(missing ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
}

}  // namespace win_detail
