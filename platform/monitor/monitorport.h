// A node's monitor port: the Unix-domain socket on which a running node offers its local screen
// and the sysop's keyboard to mfmonitor, as the BBS machine's own screen and keyboard were there
// for the DOS sysop. The socket lies in the door directory's run directory (mode 0700), is made
// 0600, and takes only connections whose peer runs as the node's own user or as root; one
// monitor at a time is attached, any number may ask for the list line. The machine watches the
// port's descriptors in its one wait and hands the port what they brought (Watch, Service);
// with no monitor attached only the listening socket is watched, so an idle node is woken by
// nothing more than before.
//
// On Windows the port is a named pipe of its own per node and door directory (its name made
// from the directory's full path and the node's number, see monitorwire.h), whose security lets
// only the node's own user and the administrators open it; a marker file "nodeN.pipe" in the run
// directory, held open by the node and gone with it, lets mfmonitor list the nodes. The
// machine's WaitForMultipleObjects takes the port's event handles from Watch and calls Service
// once it has returned. The system's part is its local server (syslocal.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/devices.h"
#include "platform/face/syslocal.h"
#include "platform/face/syswait.h"
#include "platform/monitor/monitorwire.h"
#include "platform/screen/renderer.h"
#include "platform/screen/textscreen.h"

namespace platform {

// Whether a peer running as peerUid may watch a node that runs as ownUid: the same user, or root.
bool MonitorPeerAllowed(uint32_t peerUid, uint32_t ownUid);

// Connections to a port that have not said what they want yet, beyond which the oldest is let
// go.
constexpr size_t kMaxMonitorClients = 8;

class MonitorPort {
 public:
  // Offers node's socket in the run directory below dir. A socket of a node that is gone (its
  // connection refused) is replaced; a live one is left alone. Null, with note saying why, when
  // the node offers none: another node of that number runs, or the run directory cannot be had
  // or belongs to another user. held, when given, is set when it is the other node's.
  static std::unique_ptr<MonitorPort> Open(const std::string& dir, int node,
                                           const TextScreen& screen,
                                           std::function<NodeStatus()> status, std::string& note,
                                           bool* held = nullptr);
  // POSIX: a connection to the running node that holds node's socket in the run directory below
  // dir, which says nothing and ends when that node ends (its descriptor then reads as closed),
  // so that a node of the same number can offer its own socket at once; -1 when none could be
  // made. Windows: always -1.
  static int ConnectToHolder(const std::string& dir, int node);
  // Reads what the holder's connection brought: true, with the connection closed and fd -1,
  // when it has ended.
  static bool HolderGone(int& fd);
  // Closes the holder's connection, if there is one; fd becomes -1.
  static void CloseHolder(int& fd);
  // Closes every connection and removes the socket, if it is still this port's own.
  ~MonitorPort();
  MonitorPort(const MonitorPort&) = delete;
  MonitorPort& operator=(const MonitorPort&) = delete;

  // Adds the port's descriptors (POSIX) or waitable handles (Windows) to the machine's one
  // wait; Service then takes those entries back after it. On Windows the handles are the
  // manual-reset events of the pipe's overlapped operations: the pending connection of the
  // listening instance, and each open connection's read in flight and write in flight. A handle
  // that is signalled stays signalled until Service has taken its result, so the wait may return
  // for any of its handles, or its time-out, and Service then looks at every operation of the
  // port itself. At most 1 + 2 * 9 handles (kMaxMonitorClients and the attached monitor), well
  // within the wait's 64. Render and Bell may be called at any time between.
  void Watch(std::vector<sys::Waited>& entries);
  void Service(const sys::Waited* entries, size_t count);

  // A monitor is attached: its keys are the sysop's, its terminal shows the screen.
  bool Attached() const;
  // A monitor has been attached at some time.
  bool EverAttached() const { return everAttached_; }
  // The attached monitor's keys, as BIOS codes, whole keys only.
  bool KeyReady() const { return !codes_.empty(); }
  uint8_t TakeKey();

  // Sends the attached monitor what changed on the screen since its last frame, and a bell.
  // Neither piles up behind a monitor that reads slowly or not at all: a frame waits until the
  // last one has gone, and carries every change since; the bells rung meanwhile go with it as
  // one.
  void Render();
  void Bell();

  // Asks the attached monitor to run the sysop's shell in its terminal; ShellRunning until it
  // says the shell ended or it detaches. False when no monitor is attached.
  bool StartShell();
  bool ShellRunning() const { return shellRunning_; }

  // Bytes waiting to be sent, over every connection.
  size_t Queued() const;

 private:
  struct Client {
    sys::LocalLinkPtr link;  // null once dropped
    MonitorReader in;
    std::string out;
    bool attached = false;
    bool closing = false;  // to be closed once out has gone
    // The bytes of out up to the end of the shell request: the monitor cannot have run the
    // shell before they have gone.
    size_t shellAskedUntil = 0;
  };
  MonitorPort(sys::LocalServerPtr server, int node, const TextScreen& screen,
              std::function<NodeStatus()> status);
  void Accept();
  void Read(Client& client);
  // What a connection sent: its messages handled in order, the connection dropped when what it
  // sends breaks the wire's rules. What a refused or answered peer says is not looked at.
  void Take(Client& client, std::string_view bytes);
  void Write(Client& client);
  void Handle(Client& client, const MonitorMessage& message);
  void Send(Client& client, MonitorType type, const std::string& payload);
  void Refuse(Client& client, const std::string& why);
  void Drop(Client& client);
  // Beyond kMaxMonitorClients connections that have not said what they want, the oldest goes.
  void DropOldestWaiting();
  Client* Monitor();
  void Sweep();

  sys::LocalServerPtr server_;
  int node_;
  const TextScreen& screen_;
  std::function<NodeStatus()> status_;
  std::vector<std::unique_ptr<Client>> clients_;
  ScreenRenderer renderer_;  // what the attached monitor's terminal shows
  std::deque<uint8_t> codes_;
  bool shellRunning_ = false;
  bool everAttached_ = false;
  bool bellOwed_ = false;  // a bell rang while a frame was still on its way
};

}  // namespace platform
