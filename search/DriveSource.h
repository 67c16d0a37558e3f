#pragma once

#include "platform/drives.h"

namespace search {

// Where the walk takes the machine's drives from, worked out afresh for each walk since mounts
// come and go. Tests give their own folders as drives.
class DriveSource
{
public:
    virtual ~DriveSource() = default;
    virtual platform::DriveTable lecteurs() const { return platform::systemDriveTable(); }

    static DriveSource &standard();
};

} // namespace search
