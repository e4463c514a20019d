// The logons at the sysop's keyboard and the system-information screen (local screen only).
#pragma once

namespace door {

struct Door;

void MaintenanceLogon(Door& door);
void LocalLogon(Door& door);
void SysopLogon(Door& door);
void ShowSystemInfo(Door& door);

}  // namespace door
