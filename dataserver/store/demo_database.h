// The demo HRM database: device, punch, employee and log tables, vTIMMAC and the procedures.
#pragma once

#include <string>

namespace dataserver {

// Creates the demo database in a new file. Throws StoreError when the file exists already or
// cannot be written.
void CreateDemoDatabase(const std::string& path);

}  // namespace dataserver
