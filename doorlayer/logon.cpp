// Placeholder: replaced by the real implementation.
#include "doorlayer/logon.h"

namespace door {

void MaintenanceLogon(Door&) {}
void LocalLogon(Door&) {}
void SysopLogon(Door&) {}
void ShowSystemInfo(Door&) {}

}  // namespace door
