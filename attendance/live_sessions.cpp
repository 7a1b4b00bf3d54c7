// Live sessions: a thread per live terminal over the network binding's live session, a few
// shared links to the server for their stores and downloads, and the tick that follows the
// terminal list and hands each due live terminal's download to its session.
#include "attendance/live_sessions.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "attendance/attendance_texts.h"
#include "attendance/download_sql.h"
#include "attendance/live_copy.h"
#include "attendance/punch_saving.h"
#include "attendance/text_copy.h"
#include "platform/plain_text.h"

namespace attendance {
namespace {

// The download as the presenter makes it, on the session's own link: the open pauses the live
// registration (the terminal disabled, its sizes read), the close resumes it instead of exiting.
class InSessionTerminal final : public AttendanceTerminal {
 public:
  explicit InSessionTerminal(network::NetworkTerminal& live) : live_(live) {}

  bool Open(const TerminalLink& link) override {
    // A link that is down is opened here, so a due download does not depend on the session's own
    // reconnecting, and a session without its copy can download too.
    if (!live_.IsLinked() && !live_.OpenLive(link)) return false;
    return live_.PauseLive();
  }
  bool SetEnabled(std::int32_t machine, bool enabled) override {
    return live_.SetEnabled(machine, enabled);
  }
  std::optional<std::int32_t> RecordCount(std::int32_t machine) override {
    return live_.RecordCount(machine);
  }
  bool LoadRecords(std::int32_t machine) override { return live_.LoadRecords(machine); }
  std::optional<PunchRecord> NextRecord(std::int32_t machine) override {
    return live_.NextRecord(machine);
  }
  bool ClearRecords(std::int32_t machine) override { return live_.ClearRecords(machine); }
  bool FinishDownload(std::int32_t machine) override { return live_.FinishDownload(machine); }
  bool Close() override {
    // Read before the resume, so the answer tells whether there was a link to close, whatever the
    // resume does to it.
    const bool linked = live_.IsLinked();
    live_.ResumeLive();
    return linked;
  }

 private:
  network::NetworkTerminal& live_;
};

}  // namespace

// A bounded set of links to the server, each with its record store, lent one at a time.
class LiveSessions::StoreLinks {
 public:
  struct Link {
    Link(DataModuleHost& host, const SysUserValues& user) : dm(host), store(dm, user) {}
    TdllDM dm;
    RecordStore store;
  };

  class Lease {
   public:
    Lease(StoreLinks& owner, Link& link) : owner_(owner), link_(link) {}
    ~Lease() { owner_.GiveBack(link_); }
    // A copy would give the same link back twice and lend it to two sessions at once. Borrow still
    // returns a Lease by value, as that makes no copy.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Link* operator->() const { return &link_; }

   private:
    StoreLinks& owner_;
    Link& link_;
  };

  StoreLinks(DataModuleHost& host, const SysUserValues& user, int count) {
    // At least one link: with a count of 0 the free list would stay empty and Borrow would wait
    // forever.
    for (int i = 0; i < std::max(count, 1); ++i) {
      links_.push_back(std::make_unique<Link>(host, user));
      free_.push_back(links_.back().get());
    }
  }

  // Waits until a link is free; a session's stop does not end this wait. A thread must not borrow
  // a second link while it holds one, for with a single link it would wait for itself. The link
  // given back last is lent first.
  Lease Borrow() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !free_.empty(); });
    Link* link = free_.back();
    free_.pop_back();
    return Lease(*this, *link);
  }

 private:
  void GiveBack(Link& link) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(&link);
    }
    freed_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Link>> links_;
  std::vector<Link*> free_;
};

// One terminal's session. Its thread alone talks to the terminal; other threads leave a request or
// a stop under mutex_ and wake it. Run takes these up between two steps of its loop.
class LiveSessions::Session {
 public:
  Session(LiveSessions& owner, DownloadPresenter::DueDevice device)
      : owner_(owner), device_(std::move(device)), thread_([this] { Run(); }) {}
  ~Session() {
    // The thread uses the members, so it must have ended before they go. The join lasts as long as
    // the step under way, which may be a whole download.
    RequestStop();
    if (thread_.joinable()) thread_.join();
  }

  const DownloadPresenter::DueDevice& Device() const { return device_; }
  bool Linked() const { return linked_; }

  void RequestStop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
  }

  // False when a download is waiting or under way already.
  bool RequestDownload(const DownloadPresenter::DueDevice& due) {
    {
      std::lock_guard lock(mutex_);
      // At most one download is pending: a device found due again while its download still runs is
      // refused, not queued.
      if (due_ || downloading_ || stop_) return false;
      due_ = due;
    }
    // This ends a Pause. A session inside NextPunch takes the request up when that call returns.
    wake_.notify_all();
    return true;
  }

  // Blocks until no download is waiting or under way.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    // A stop may leave a request untaken, because Run's loop ends without looking at due_ again.
    // Without stop_ here the waiter would then stay forever.
    idle_.wait(lock, [&] { return (!due_ && !downloading_) || stop_; });
  }

 private:
  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  std::optional<DownloadPresenter::DueDevice> TakeDue() {
    // The request is taken and downloading_ set under one lock, so WaitIdle and RequestDownload
    // cannot see an idle session between the two.
    std::lock_guard lock(mutex_);
    std::optional<DownloadPresenter::DueDevice> due = std::move(due_);
    // A moved-from optional still has a value, so without the reset the same request would be
    // taken again.
    due_.reset();
    downloading_ = due.has_value();
    return due;
  }

  void DownloadDone() {
    {
      std::lock_guard lock(mutex_);
      downloading_ = false;
    }
    idle_.notify_all();
  }

  // Waits `wait`, or less when a stop or a download comes.
  void Pause(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so a stop or request that came just before is not
    // missed.
    wake_.wait_for(lock, wait, [&] { return stop_ || due_.has_value(); });
  }

  void Log(std::string_view text, bool error = false) {
    // Sessions log from their own threads without a common lock, so the view and the clock must
    // stand calls from several threads at once.
    const std::string line = owner_.clock_.Text(owner_.clock_.Now()) +
                             std::string(texts::kLogMachine) + device_.number + std::string(text);
    if (error) {
      owner_.view_.AppendErrorLog(line);
    } else {
      owner_.view_.AppendLog(line);
    }
  }

  // The order of the loop's branches is its priority: a due download first, linked or not, then
  // the wait of a session without a copy, then reconnecting, and last the next punch.
  void Run() {
    const std::unique_ptr<network::NetworkTerminal> terminal =
        owner_.make_terminal_([this] { return Stopping(); });
    std::optional<LiveCopy> copy;
    try {
      copy.emplace(TextCopyFolder(owner_.host_.ProgramFolder()), device_.number);
    } catch (const TextCopyError& e) {
      // Without its copy the session cannot tell what it stored: it downloads only.
      Log(std::string(texts::kLogLiveLost) + e.what(), true);
    }
    const TerminalLink link{LinkKind::kNetwork, device_.machine_number, device_.address,
                            device_.port};
    // Doubles after each failed open up to last_retry, and starts anew once the link is up. With 5
    // s and 60 s set, the waits are 5, 10, 20, 40, 60 and 60 s.
    std::chrono::milliseconds retry = owner_.options_.first_retry;
    // True from the first logged failure until the link is up again, so the retries of one outage
    // add no further lines.
    bool outage = false;
    while (!Stopping()) {
      if (const auto due = TakeDue()) {
        Download(*terminal, *due, copy ? &*copy : nullptr);
        DownloadDone();
      } else if (!copy) {
        Pause(owner_.options_.last_retry);
      } else if (!terminal->IsLinked()) {
        if (terminal->OpenLive(link)) {
          Log(texts::kLogLiveUp);
          outage = false;
          retry = owner_.options_.first_retry;
        } else {
          if (!outage) Log(std::string(texts::kLogLiveLost) + terminal->LastFailure(), true);
          outage = true;
          Pause(retry);
          retry = std::min(retry * 2, owner_.options_.last_retry);
        }
      } else if (const auto punch = terminal->NextPunch(owner_.options_.poll)) {
        // The copy exists here, as the branch above took the case without one.
        Store(*punch, *copy);
      } else if (!terminal->IsLinked() && !Stopping()) {
        Log(std::string(texts::kLogLiveLost) + terminal->LastFailure(), true);
        outage = true;
      }
      linked_ = terminal->IsLinked();
    }
    terminal->CloseLive();
    linked_ = false;
    // Lets go a WaitIdle whose request was not taken before the stop.
    idle_.notify_all();
  }

  void Download(network::NetworkTerminal& terminal, const DownloadPresenter::DueDevice& due,
                LiveCopy* copy) {
    InSessionTerminal in_session(terminal);
    // Borrowed before the presenter opens the terminal, so a session waiting for a link has not
    // paused its terminal yet. It is held for the whole download, which limits the downloads
    // running at once to the number of links.
    const auto lease = owner_.links_->Borrow();
    DownloadPresenter presenter(lease->dm, lease->store, in_session, owner_.view_, owner_.clock_,
                                owner_.host_.ProgramFolder(), owner_.policy_);
    if (copy)
      presenter.SetStoredElsewhere([copy](const std::string& line) { return copy->Holds(line); });
    // An unfinished download may leave records on the terminal, and the next one needs the copy to
    // tell which of them are stored.
    if (presenter.DownloadDevice(due).done && copy) copy->Clear();
  }

  // Stores one punch as the download would; what the database did not take is left to the
  // scheduled download, which finds the punch on the terminal still.
  void Store(const PunchRecord& punch, LiveCopy& copy) {
    // As the download's store gets it: the number as the text copy shows it.
    const std::string enrolment = CardNumberText(platform::TrimBlanks(punch.enrolment_number));
    if (enrolment.empty()) {
      Log(texts::kLogLiveBlank, true);
      return;
    }
    dataserver::DateTime time;
    try {
      time = PunchDateTime(punch.time, device_.machine_number);
    } catch (const PunchTimeError& e) {
      Log(std::string(texts::kLogLiveNotStored) + e.what(), true);
      return;
    }
    // This line identifies the punch. The download asks the copy by its own text copy line, so
    // both must agree character for character, or a punch stored live would be stored again.
    const std::string line = TextCopyLine(enrolment, time, device_.number);
    // Holds knows stored lines only, so a punch marked as not stored is tried again when it comes
    // once more.
    if (copy.Holds(line)) return;  // the same punch once more
    std::string failure;
    {
      const auto lease = owner_.links_->Borrow();
      try {
        if (!lease->dm.adoCon().Connected()) lease->dm.ConnectDatabase();
        // Turns a connect that returned without a link into a failure like the others.
        if (!lease->dm.adoCon().Connected()) throw std::runtime_error("no link to the server");
        // Read once and kept for the session. If the read raises, it stays unset and the next
        // punch asks again.
        if (!mac004_) mac004_ = lease->store.GetDeviceMac004(device_.number);
        const PunchSaved saved = SavePunch(lease->store, {device_.number, device_.kind, *mac004_},
                                           enrolment, time, owner_.clock_.Now());
        // The server answered but did not accept the punch, so the link stays open; an exception
        // closes it instead.
        if (!saved.correct) failure = "okdata " + saved.ok_flag;
      } catch (const std::exception& e) {
        failure = e.what();
        lease->dm.adoCon().Close();  // opened again for the next punch
      }
    }
    // The copy comes after the database: if the program ends between the two, the download sends
    // the punch again. The other order could mark as stored a punch the database did not get. The
    // lease has ended by now, so the file write holds up no other session.
    try {
      copy.Add(line, failure.empty());
    } catch (const TextCopyError& e) {
      Log(std::string(texts::kLogLiveNotStored) + e.what(), true);
    }
    if (!failure.empty()) Log(std::string(texts::kLogLiveNotStored) + failure, true);
  }

  LiveSessions& owner_;
  const DownloadPresenter::DueDevice device_;
  std::optional<std::string> mac004_;
  // Guards stop_, due_ and downloading_. linked_ is atomic, for LinkedCount reads it without this
  // lock, and mac004_ belongs to the session's thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool stop_ = false;
  std::optional<DownloadPresenter::DueDevice> due_;
  bool downloading_ = false;
  std::atomic<bool> linked_{false};
  std::thread thread_;  // last: it starts on everything above
};

LiveSessions::LiveSessions(DownloadPresenter& selector, DataModuleHost& host,
                           const SysUserValues& user, DownloadView& view, DownloadClock& clock,
                           CyclePolicy policy, MakeTerminal make_terminal, LiveOptions options)
    : selector_(selector),
      host_(host),
      view_(view),
      clock_(clock),
      policy_(policy),
      make_terminal_(std::move(make_terminal)),
      options_(options),
      list_dm_(host),
      links_(std::make_unique<StoreLinks>(host, user, options.store_links)) {
  if (policy.recalculates || policy.waits)
    throw std::invalid_argument("the live mode runs the service's cycle");
}

LiveSessions::~LiveSessions() {
  Stop();
}

std::vector<DownloadPresenter::DueDevice> LiveSessions::ReadTerminals() {
  std::vector<DownloadPresenter::DueDevice> devices;
  // list_dm_ is a link apart from the lent ones, so reading the list does not wait for a download
  // to give one back.
  if (!list_dm_.adoCon().Connected()) list_dm_.ConnectDatabase();
  DbQuery& query = list_dm_.qryCom_AutoQry();
  query.Close();
  query.SetSQL(sql::AllDevices());
  query.Open();
  for (; !query.Eof(); query.Next()) devices.push_back(DownloadPresenter::ReadDueDevice(query));
  query.Close();
  return devices;
}

void LiveSessions::Follow() {
  std::vector<DownloadPresenter::DueDevice> devices;
  try {
    devices = ReadTerminals();
  } catch (const std::exception& e) {
    // The sessions go on as they are; the next tick reads the list again.
    view_.AppendErrorLog(clock_.Text(clock_.Now()) + std::string(texts::kLogCycleError) + e.what());
    list_dm_.qryCom_AutoQry().Close();
    list_dm_.adoCon().Close();
    return;
  }
  std::vector<std::unique_ptr<Session>> ended;
  {
    std::lock_guard lock(mutex_);
    // Without this a tick running beside Stop could start sessions after it had emptied the map.
    if (stopped_) return;
    std::map<std::int32_t, std::unique_ptr<Session>> kept;
    for (const auto& device : devices) {
      // Of several rows with the same MAC001 the first one counts.
      if (device.link_type != texts::kLinkNetwork || kept.contains(device.mac001)) continue;
      const auto found = sessions_.find(device.mac001);
      // All fields are compared, so a changed port or kind gives a new session. With sessions 1
      // and 2 and a list of 1 unchanged and 3, session 1 is kept, 3 is started and 2 is ended.
      if (found != sessions_.end() && found->second->Device() == device) {
        kept.emplace(device.mac001, std::move(found->second));
        // What is left in sessions_ afterwards is gone from the list or changed. A moved-out entry
        // left there would be a null pointer in the loop below.
        sessions_.erase(found);
      } else {
        kept.emplace(device.mac001, std::make_unique<Session>(*this, device));
      }
    }
    for (auto& [mac001, session] : sessions_) {
      session->RequestStop();
      ended.push_back(std::move(session));
    }
    sessions_ = std::move(kept);
  }
  ended.clear();  // joined outside the lock
}

void LiveSessions::RunTick() {
  // First, so the due devices are matched with the sessions of the current list.
  Follow();
  std::optional<DownloadPresenter::DueDevice> other;
  for (const auto& device : selector_.SelectDueDevices()) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(device.mac001);
    if (found != sessions_.end()) {
      found->second->RequestDownload(device);
    } else if (!other) {
      // One device without a session is downloaded per tick, on this thread. With 1 live and 4 and
      // 5 not, all due, 1 goes to its session, 4 is downloaded below and 5 is passed over in this
      // tick.
      other = device;
    }
  }
  if (other) selector_.DownloadDevice(*other);
}

void LiveSessions::WaitIdle() {
  // Held during the whole wait, so Follow, Stop and LinkedCount block until the downloads end. A
  // session's thread must therefore not take this lock.
  std::lock_guard lock(mutex_);
  for (auto& [mac001, session] : sessions_) session->WaitIdle();
}

void LiveSessions::Stop() {
  std::map<std::int32_t, std::unique_ptr<Session>> ended;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // All are asked to stop before the first is joined, so they end side by side and not one after
    // another.
    for (auto& [mac001, session] : sessions_) session->RequestStop();
    ended = std::move(sessions_);
    sessions_.clear();
  }
  // Destroying the sessions joins their threads, here outside the lock. A second Stop, as from the
  // destructor, finds an empty map and does nothing more.
  ended.clear();
}

int LiveSessions::LinkedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const auto& entry) { return entry.second->Linked(); }));
}

}  // namespace attendance
