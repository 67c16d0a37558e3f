/*
 * Hands every caller the same drive source, built on first use.
 */
#include "DriveSource.h"

namespace search {

DriveSource &DriveSource::standard()
{
    static DriveSource instance;
    return instance;
}

} // namespace search
