// The mount that holds a directory, from a mountinfo table, and the mounts that keep their locks
// to one machine.
#include "platform/dos/mounts.h"

#include <gtest/gtest.h>

namespace {

// As Linux writes it: the root, a disk, shares over it (a mount point with a space, written in
// octal), and a later mount over an earlier one.
constexpr const char* kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:50 / /srv/bbs rw,nosuid,nodev,relatime shared:40 - fuse.sshfs bbs@hub:/door rw,"
    "user_id=0,group_id=0\n"
    "31 22 0:51 / /srv/nfs3 rw,relatime - nfs hub:/door rw,vers=3,hard,nolock,proto=tcp,"
    "local_lock=all,addr=10.0.0.1\n"
    "32 22 0:52 / /srv/nfs4 rw,relatime - nfs4 hub:/door rw,vers=4.2,hard,proto=tcp,"
    "local_lock=none,addr=10.0.0.1\n"
    "33 22 0:53 / /srv/smb rw,relatime - cifs //hub/door rw,vers=3.1.1,cache=strict,nobrl\n"
    "34 22 0:54 / /srv/door\\040two rw,relatime - fuse.glusterfs hub:/door rw,allow_other\n"
    "35 22 0:55 / /srv/posix rw - nfs4 hub:/door rw,vers=4.1,local_lock=posix\n"
    "36 22 0:56 / /srv/over rw - fuse.sshfs a:/x rw\n"
    "37 22 0:57 / /srv/over rw - ext4 /dev/sdb1 rw\n";

TEST(Mounts, TheDirectorysMountAndWhetherItKeepsItsLocksLocal) {
  struct Case {
    const char* dir;
    const char* mountPoint;
    const char* why;  // "" for a mount that shares its locks
  } cases[] = {
      {"/home/bbs/door", "/", ""},
      {"/srv/bbs", "/srv/bbs", "fuse.sshfs keeps every lock on the machine that takes it"},
      {"/srv/bbs/door/sub", "/srv/bbs", "fuse.sshfs keeps every lock on the machine that takes it"},
      {"/srv/bbsx", "/", ""},  // a name that only begins like a mount point
      {"/srv/nfs3/door", "/srv/nfs3", "nfs mounted with nolock keeps its locks on this machine"},
      {"/srv/nfs4/door", "/srv/nfs4", ""},
      {"/srv/posix", "/srv/posix",
       "nfs4 mounted with local_lock=posix keeps its locks on this machine"},
      {"/srv/smb", "/srv/smb", "cifs mounted with nobrl keeps its locks on this machine"},
      {"/srv/door two/x", "/srv/door two", ""},
      {"/srv/over/door", "/srv/over", ""},  // the later mount over the earlier one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::optional<platform::MountEntry> m = platform::MountHolding(kTable, c.dir);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mountPoint, c.mountPoint);
    EXPECT_EQ(platform::LocksKeptLocal(*m), c.why);
  }
  EXPECT_FALSE(platform::MountHolding("garbage\n\n", "/srv"));
}

}  // namespace
