// The served terminal: one session per TCP connection or UDP peer over shared terminal state,
// each request answered by the packets a terminal sends for it.
#include "sim/terminal/network_server.h"

#include <algorithm>
#include <asio.hpp>
#include <charconv>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/error_text.h"
#include "platform/local_time.h"
#include "server_support/accept_loop.h"
#include "server_support/listen_address.h"
#include "server_support/server_run.h"
#include "sim/terminal/press_line.h"

namespace sim {
namespace {

namespace net = attendance::network;
namespace cmd = attendance::network::command;
using asio::awaitable;
using asio::use_awaitable;

// Plays a terminal over TCP and UDP on the same port number. Accepted decodes a request, Handle
// answers it under the terminal's mutex with finished packets, and ServeTcp or ServeUdp sends them
// with the pauses and misbehaviour that apply. A session must connect, and authenticate where a
// key is set, before it prepares a table and reads it in chunks. Punches, encoded tables and the
// misbehaved flag are shared by all sessions, while a prepared table belongs to one.
// ServeUntilSignalled runs several terminals on one io_context, and NetworkTerminalServer runs one
// on its own thread.
constexpr std::size_t kMaxRequestData = 1024;
// What a terminal like those captured tells of its room.
constexpr std::int32_t kUserCapacity = 3000;
constexpr std::int32_t kFingerprintCapacity = 10000;
constexpr std::int32_t kRecordCapacity = 100000;
// The lies of the hostile terminal.
constexpr std::int32_t kHugeCount = 107'374'181;
constexpr std::uint32_t kHugePreparedSize = 4'294'967'233;
// The slow terminal's packets and pauses.
constexpr std::size_t kSlowPacket = 64;
constexpr std::chrono::milliseconds kSlowGap{50};

std::string EnrolmentText(const sim::SimulatedPunch& punch, sim::EnrolmentMode mode) {
  return mode == sim::EnrolmentMode::kText ? punch.enrolment_text
                                           : std::to_string(punch.enrolment_number);
}

}  // namespace

class ServedTerminal::Impl {
 public:
  Impl(asio::io_context& io, const asio::ip::tcp::endpoint& listen,
       sim::SimulatedTerminalConfig terminal, ServeOptions options, LogSink log)
      : terminal_(std::move(terminal)),
        options_(options),
        io_(io),
        udp_strand_(asio::make_strand(io)),
        udp_(udp_strand_) {
    Stored();  // punches that do not fit the layout are refused at once
    const asio::ip::udp::endpoint udp_at(listen.address(), listen.port());
    if (!options_.tcp) {
      Bind(udp_at);
      return;
    }
    for (int attempt = 0;; ++attempt) {
      try {
        accept_.emplace(
            io_, listen,
            [this](asio::ip::tcp::socket socket) {
              const auto executor = socket.get_executor();
              asio::co_spawn(executor, ServeTcp(std::move(socket)), asio::detached);
            },
            log);
        Bind({listen.address(), accept_->LocalEndpoint().port()});
        break;
      } catch (const std::system_error&) {
        // A free TCP port whose UDP twin is taken: try another when any port will do.
        accept_.reset();
        if (listen.port() != 0 || attempt == 20) throw;
      }
    }
  }

  // The UDP socket is asked because it is bound in both modes, while the TCP side may be missing.
  asio::ip::tcp::endpoint LocalEndpoint() const {
    const auto at = udp_.local_endpoint();
    return {at.address(), at.port()};
  }

  // This only queues the work; nothing is accepted or received until the io_context runs.
  void Start() {
    if (accept_) accept_->Start();
    asio::co_spawn(udp_strand_, ServeUdp(), asio::detached);
  }

  std::vector<sim::SimulatedPunch> Punches() const {
    std::lock_guard lock(mutex_);
    return terminal_.punches;
  }

  PressOutcome Press(const std::string& card, const attendance::PunchTime& time) {
    std::lock_guard lock(mutex_);
    if (disabled_by_ != 0) return PressOutcome::kRefused;
    sim::SimulatedPunch punch;
    punch.time = time;
    if (terminal_.mode == sim::EnrolmentMode::kText) {
      punch.enrolment_text = card;
    } else {
      const auto [end, error] =
          std::from_chars(card.data(), card.data() + card.size(), punch.enrolment_number);
      if (card.empty() || error != std::errc() || end != card.data() + card.size())
        throw net::ProtocolError("card '" + card + "' is no number, as this terminal keeps them");
    }
    const net::Packet event{
        cmd::kRegisterEvents, net::kEventCodeAttendance, 0,
        net::EncodePunchEvent(options_.event_layout, {EnrolmentText(punch, terminal_.mode), time})};
    terminal_.punches.push_back(punch);
    tables_.reset();
    try {
      Stored();
    } catch (const net::ProtocolError&) {
      terminal_.punches.pop_back();
      tables_.reset();
      throw;
    }
    const auto frame = net::EncodeTcpPacket(event, options_.checksum_reading);
    bool sent = false;
    for (const auto& connection : connections_) {
      if (!connection->session.registered) continue;
      asio::post(connection->socket.get_executor(), [connection, frame] {
        connection->events.push_back(frame);
        // Only the wait for a request is cancelled, never a read or a write under way.
        if (connection->idle) {
          std::error_code ignored;
          connection->socket.cancel(ignored);
        }
      });
      sent = true;
    }
    return sent ? PressOutcome::kSent : PressOutcome::kKept;
  }

 private:
  struct Session {
    std::uint16_t id = 0;
    bool authorised = false;
    std::vector<std::uint8_t> prepared;
    bool stalled = false;     // answers nothing more until a new connect
    bool registered = false;  // for punch events
  };

  // One TCP client. Its events and its answers are written by its one coroutine, on the
  // socket's strand, so that no two writes interleave.
  struct Connection {
    explicit Connection(asio::ip::tcp::socket connected) : socket(std::move(connected)) {}
    asio::ip::tcp::socket socket;
    std::deque<std::vector<std::uint8_t>> events;  // on the strand
    bool idle = false;  // waiting for a request (on the strand): an event cancels the wait
    Session session;    // under mutex_
  };

  // The answer to one request: packets sent in order, then maybe the end of the link.
  struct Answer {
    std::vector<net::Packet> packets;
    // The misbehaviour hits the packet at this index (the first one carrying records).
    std::optional<std::size_t> records_packet;
    bool slow = false;  // every packet after a pause
    bool close = false;
  };

  // The records and the users as the terminal keeps them, encoded again only after a change.
  // The 8-byte layout carries user serial numbers: users are numbered in the order their first
  // punch comes, so a serial number is not the enrolment number it stands for.
  struct StoredTables {
    std::vector<std::uint8_t> records;
    std::vector<std::uint8_t> users;
    std::int32_t user_count = 0;
  };

  // Call this with mutex_ held once the terminal is being served. The reference holds until
  // tables_ is reset. With punches by 7, 5 and 7, user 7 gets serial 1 and user 5 serial 2, and
  // the 8-byte records carry 1, 2, 1.
  const StoredTables& Stored() {
    if (!tables_) {
      std::map<std::string, std::uint16_t> serials;
      std::vector<net::NetworkUser> users;
      std::vector<net::NetworkRecord> records;
      records.reserve(terminal_.punches.size());
      for (const auto& punch : terminal_.punches) {
        const std::string enrolment = EnrolmentText(punch, terminal_.mode);
        // emplace leaves a known enrolment with its old serial and reports added as false, so each
        // user enters the table once, at the first punch.
        auto [user, added] =
            serials.emplace(enrolment, static_cast<std::uint16_t>(serials.size() + 1));
        if (added) users.push_back({user->second, enrolment});
        records.push_back(
            {options_.layout == net::RecordLayout::k8 ? std::to_string(user->second) : enrolment,
             punch.time});
      }
      // The last user goes after the records have taken their serials, so in the 8-byte layout
      // some records carry a serial that the user table does not list.
      if (options_.misbehaviour == Misbehaviour::kUserMissing && !users.empty()) users.pop_back();
      StoredTables tables;
      tables.records = net::EncodeAttendanceBuffer(options_.layout, records);
      tables.user_count = static_cast<std::int32_t>(users.size());
      tables.users = net::EncodeUserTable(net::UserLayout::k72, users);
      tables_ = std::move(tables);
    }
    return *tables_;
  }

  // A reported count set in the configuration wins over the true number of punches, so the two may
  // differ until the log is cleared.
  std::int32_t RecordCount() const {
    return terminal_.reported_count.value_or(static_cast<std::int32_t>(terminal_.punches.size()));
  }

  // True the first time the terminal is to misbehave so; it misbehaves once.
  bool MisbehavesNow(Misbehaviour misbehaviour) {
    if (options_.misbehaviour != misbehaviour || misbehaved_) return false;
    misbehaved_ = true;
    return true;
  }

  net::FreeSizes FreeSizes() {
    net::FreeSizes sizes;
    sizes.users = Stored().user_count;
    sizes.records = RecordCount();
    // A capacity is never told smaller than what is stored: 120000 records raise the record
    // capacity from 100000 to 120000.
    sizes.user_capacity = std::max(kUserCapacity, sizes.users);
    sizes.fingerprint_capacity = kFingerprintCapacity;
    sizes.record_capacity = std::max(kRecordCapacity, sizes.records);
    // This comes last so that the false count replaces both figures and the capacity still equals
    // the records.
    if (MisbehavesNow(Misbehaviour::kHugeCount)) sizes.records = sizes.record_capacity = kHugeCount;
    return sizes;
  }

  // The answer repeats the request's reply number, by which a client can match the two.
  net::Packet Reply(const net::Packet& request, const Session& session, std::uint16_t command,
                    std::vector<std::uint8_t> data = {}) const {
    return {command, session.id, request.reply, std::move(data)};
  }

  void Bind(const asio::ip::udp::endpoint& at) {
    // A failed bind of an earlier attempt leaves the socket open, and an open socket cannot be
    // opened again.
    if (udp_.is_open()) udp_.close();
    udp_.open(at.protocol());
    udp_.bind(at);
  }

  Answer Handle(const net::Packet& request, Session& session, bool udp) {
    std::lock_guard lock(mutex_);
    Answer answer;
    auto reply = [&](std::uint16_t command, std::vector<std::uint8_t> data = {}) {
      answer.packets.push_back(Reply(request, session, command, std::move(data)));
    };
    if (request.command == cmd::kConnect) {
      session = {++last_session_, options_.comm_key == 0, {}};
      reply(terminal_.link_refused ? cmd::kAckError
            : session.authorised   ? cmd::kAckOk
                                   : cmd::kAckUnauthorized);
      if (terminal_.link_refused) answer.close = true;
      return answer;
    }
    if (session.id == 0 || request.session != session.id) {
      reply(cmd::kAckError);
      return answer;
    }
    if (request.command == cmd::kAuth) {
      session.authorised =
          request.data == net::ScrambleCommKey(options_.comm_key, session.id,
                                               request.data.size() > 2 ? request.data[2] : 0);
      reply(session.authorised ? cmd::kAckOk : cmd::kAckUnauthorized);
      return answer;
    }
    if (request.command == cmd::kExit) {
      reply(cmd::kAckOk);
      Leave(session);
      session = {};
      answer.close = true;
      return answer;
    }
    if (!session.authorised) {
      reply(cmd::kAckUnauthorized);
      return answer;
    }
    switch (request.command) {
      case cmd::kAckOk:
        break;  // a client's acknowledgement of an event: not answered
      case cmd::kRegisterEvents:
        if (request.data.size() < 4) {
          reply(cmd::kAckError);
        } else {
          session.registered = (net::DecodeEventMask(request.data) & net::kEventAttendance) != 0;
          reply(cmd::kAckOk);
        }
        break;
      case cmd::kDisableDevice:
        disabled_by_ = session.id;
        reply(cmd::kAckOk);
        break;
      case cmd::kEnableDevice:
        disabled_by_ = 0;
        reply(cmd::kAckOk);
        break;
      case cmd::kRefreshData:
        reply(cmd::kAckOk);
        break;
      case cmd::kGetFreeSizes:
        if (MisbehavesNow(Misbehaviour::kStallAtFreeSizes)) {
          session.stalled = true;
        } else if (MisbehavesNow(Misbehaviour::kRefuseFreeSizes)) {
          reply(cmd::kAckError);
        } else {
          reply(cmd::kAckOk, net::EncodeFreeSizes(FreeSizes(), options_.free_sizes));
        }
        break;
      case cmd::kClearAttendanceLog:
        terminal_.punches.clear();
        terminal_.reported_count.reset();
        tables_.reset();
        reply(cmd::kAckOk);
        break;
      case cmd::kPrepareBuffer:
        Prepare(net::TableOfPrepareBufferRequest(request.data), session, reply, answer);
        break;
      case cmd::kReadBufferChunk:
        Chunk(net::DecodeChunkRequest(request.data), session, udp, reply, answer);
        break;
      case cmd::kFreeData:
        session.prepared.clear();
        reply(cmd::kAckOk);
        break;
      default:
        reply(0xFFFF);  // unknown command
    }
    return answer;
  }

  template <typename ReplyFunction>
  void Prepare(std::uint16_t table, Session& session, ReplyFunction& reply, Answer& answer) {
    // A terminal set to refuse loading turns down the attendance log only; its user table can
    // still be read.
    if (table == cmd::kUserTableRead) {
      session.prepared = Stored().users;
    } else if (table == cmd::kAttendanceLogRead && !terminal_.load_refused) {
      session.prepared = Stored().records;
    } else {
      reply(cmd::kAckError);
      return;
    }
    // A table that fits the limit is sent whole in this one answer. A larger one is only announced
    // by its size, and the client then asks for it in chunks.
    if (session.prepared.size() <= options_.direct_limit) {
      answer.records_packet = 0;
      reply(cmd::kData, session.prepared);
      return;
    }
    // Just the announced size is false; the session keeps the real bytes, and chunk requests are
    // checked against those.
    const std::uint32_t size = MisbehavesNow(Misbehaviour::kHugePreparedSize)
                                   ? kHugePreparedSize
                                   : static_cast<std::uint32_t>(session.prepared.size());
    reply(cmd::kAckOk, net::EncodePreparedSize(size));
  }

  template <typename ReplyFunction>
  void Chunk(net::ChunkRequest chunk, const Session& session, bool udp, ReplyFunction& reply,
             Answer& answer) {
    const std::size_t size = session.prepared.size();
    // The start is tested first, so that size - chunk.start cannot wrap below zero. Of 100
    // prepared bytes, start 60 with size 40 is answered, and size 41 is refused.
    if (chunk.start > size || chunk.size > size - chunk.start || chunk.size > net::kMaxChunk) {
      reply(cmd::kAckError);
      return;
    }
    std::vector<std::uint8_t> prepare(8);
    // The size goes low byte first and the last four bytes stay 0: 1000 becomes E8 03 00 00 00 00
    // 00 00.
    for (int i = 0; i < 4; ++i) prepare[i] = static_cast<std::uint8_t>(chunk.size >> (8 * i));
    reply(cmd::kPrepareData, std::move(prepare));
    // The prepare packet is already in the answer, so this index is that of the first data packet.
    answer.records_packet = answer.packets.size();
    // Slow for the whole of the first session that reads a chunk, and for that one only.
    if (options_.misbehaviour == Misbehaviour::kSlow && slow_session_ == 0)
      slow_session_ = session.id;
    answer.slow = slow_session_ != 0 && slow_session_ == session.id;
    const auto begin = session.prepared.begin() + chunk.start;
    // A slow answer of 150 bytes goes out as 64, 64 and 22. Over TCP the chunk is one packet; a
    // chunk of size 0 gives a step of 0, but then the loop does not run.
    const std::size_t step = answer.slow ? kSlowPacket : udp ? net::kUdpDataPacket : chunk.size;
    for (std::size_t at = 0; at < chunk.size; at += step) {
      const std::size_t n = std::min(step, chunk.size - at);
      reply(cmd::kData, std::vector<std::uint8_t>(begin + at, begin + at + n));
    }
    reply(cmd::kAckOk);
  }

  // The request, when its checksum is one a terminal takes (under either reading).
  static std::optional<net::Packet> Accepted(std::span<const std::uint8_t> bytes) {
    // Bytes that do not decode give an empty result. A TCP connection ends on it, while a UDP
    // datagram is dropped without an answer.
    try {
      return net::DecodePacket(bytes);
    } catch (const net::ProtocolError&) {
      return std::nullopt;
    }
  }

  // The misbehaviour that hits the packet at `index` of `answer`: those of the first answer
  // carrying records.
  Misbehaviour TakeMisbehaviour(const Answer& answer, std::size_t index) {
    if (!answer.records_packet || *answer.records_packet != index) return Misbehaviour::kNone;
    // Handle has released the mutex by now; taking it here while it is held would block, as it is
    // not recursive.
    std::lock_guard lock(mutex_);
    for (const Misbehaviour misbehaviour :
         {Misbehaviour::kDropMidRead, Misbehaviour::kStall, Misbehaviour::kBadChecksum,
          Misbehaviour::kForeignSession})
      if (MisbehavesNow(misbehaviour)) return misbehaviour;
    return Misbehaviour::kNone;
  }

  // The packet at `index` encoded, spoilt as the misbehaviour asks.
  std::vector<std::uint8_t> Encoded(net::Packet packet, Misbehaviour misbehaviour, bool udp) {
    // The id is changed before encoding, so the packet is whole in itself and wrong in its session
    // alone.
    if (misbehaviour == Misbehaviour::kForeignSession) ++packet.session;
    auto out = udp ? net::EncodePacket(packet, options_.checksum_reading)
                   : net::EncodeTcpPacket(packet, options_.checksum_reading);
    // The byte is altered after encoding, so the checksum no longer fits the packet. Over TCP the
    // prefix is skipped, which leaves the framing intact.
    if (misbehaviour == Misbehaviour::kBadChecksum)
      out[(udp ? 0 : net::kTcpPrefixSize) + 2] ^= 0x5A;
    return out;
  }

  awaitable<void> Pause(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(use_awaitable);
  }

  // The end of a session: its disabling ends with it, as a terminal frees its keypad when its
  // client goes. Under mutex_.
  void Leave(const Session& session) {
    if (session.id != 0 && disabled_by_ == session.id) disabled_by_ = 0;
  }

  // Takes a TCP client, unless one is served already and the terminal serves one at a time.
  bool Admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (options_.one_connection && !connections_.empty()) return false;
    connections_.insert(connection);
    return true;
  }

  void Drop(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    Leave(connection->session);
    connections_.erase(connection);
  }

  // Whether a wait that said the socket is readable left bytes to read, or the end of the
  // stream: a wait may end with neither, and a read then would hold the session until the client
  // sends again, with events queued behind it.
  static bool RequestWaiting(asio::ip::tcp::socket& socket) {
    std::error_code error;
    if (socket.available(error) > 0 || error) return true;
    std::array<std::uint8_t, 1> peek{};
    socket.non_blocking(true, error);
    socket.receive(asio::buffer(peek), asio::socket_base::message_peek, error);
    std::error_code ignored;
    socket.non_blocking(false, ignored);
    return error != asio::error::would_block && error != asio::error::try_again;
  }

  awaitable<void> ServeTcp(asio::ip::tcp::socket accepted) {
    const auto connection = std::make_shared<Connection>(std::move(accepted));
    asio::ip::tcp::socket& socket = connection->socket;
    std::error_code ignored;
    if (!Admit(connection)) {
      socket.close(ignored);
      co_return;
    }
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // The gap also separates the answers to requests that a client sends without waiting, such as
    // the chunk requests of a buffered read: a client that reads one packet per receive needs it.
    bool sent_before = false;
    try {
      for (;;) {
        // Events go out between answers, never inside one.
        while (!connection->events.empty()) {
          const auto event = std::move(connection->events.front());
          connection->events.pop_front();
          co_await asio::async_write(socket, asio::buffer(event), use_awaitable);
        }
        std::error_code readable;
        connection->idle = true;
        co_await socket.async_wait(asio::ip::tcp::socket::wait_read,
                                   asio::redirect_error(use_awaitable, readable));
        connection->idle = false;
        if (readable == asio::error::operation_aborted) continue;  // an event to send
        if (readable) break;
        if (!RequestWaiting(socket)) continue;  // woken with nothing to read
        std::array<std::uint8_t, net::kTcpPrefixSize> prefix;
        co_await asio::async_read(socket, asio::buffer(prefix), use_awaitable);
        std::vector<std::uint8_t> bytes(
            net::DecodeTcpPrefix(prefix, net::kHeaderSize + kMaxRequestData));
        co_await asio::async_read(socket, asio::buffer(bytes), use_awaitable);
        const auto request = Accepted(bytes);
        if (!request) break;
        const Answer answer = Handle(*request, connection->session, false);
        for (std::size_t i = 0; i < answer.packets.size(); ++i) {
          if (sent_before && options_.packet_gap.count() > 0) co_await Pause(options_.packet_gap);
          if (answer.slow) co_await Pause(kSlowGap);
          sent_before = true;
          const Misbehaviour misbehaviour = TakeMisbehaviour(answer, i);
          const auto out = Encoded(answer.packets[i], misbehaviour, false);
          if (misbehaviour == Misbehaviour::kStall) co_await Pause(std::chrono::hours(1));
          if (misbehaviour == Misbehaviour::kDropMidRead) {
            co_await asio::async_write(socket, asio::buffer(out.data(), out.size() / 2),
                                       use_awaitable);
            Drop(connection);
            co_return;
          }
          co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
        }
        if (answer.close) break;
      }
    } catch (const std::exception&) {
      // The client went, or sent what no terminal takes: the connection ends.
    }
    Drop(connection);
  }

  awaitable<void> ServeUdp() {
    // UDP has no connections, so sessions are kept by the peer's address and port. Only this
    // coroutine touches the map, which therefore needs no lock.
    std::map<asio::ip::udp::endpoint, Session> sessions;
    std::vector<std::uint8_t> bytes(net::kHeaderSize + kMaxRequestData);
    for (;;) {
      asio::ip::udp::endpoint peer;
      std::size_t got = 0;
      try {
        got = co_await udp_.async_receive_from(asio::buffer(bytes), peer, use_awaitable);
      } catch (const std::system_error&) {
        continue;  // a peer's port closed (an ICMP answer to an earlier datagram)
      }
      const auto request = Accepted(std::span(bytes.data(), got));
      if (!request) continue;
      // A new peer gets an empty session with id 0, which Handle refuses for everything but a
      // connect.
      Session& session = sessions[peer];
      // A stalled peer gets no answer at all until it connects again, which gives it a new
      // session.
      if (session.stalled && request->command != cmd::kConnect) continue;
      Answer answer = Handle(*request, session, true);
      if (answer.slow) {
        // Sent aside, so that other peers are answered meanwhile.
        asio::co_spawn(udp_strand_, SendSlowly(std::move(answer.packets), peer), asio::detached);
        continue;
      }
      for (std::size_t i = 0; i < answer.packets.size(); ++i) {
        if (i > 0 && options_.packet_gap.count() > 0) co_await Pause(options_.packet_gap);
        const Misbehaviour misbehaviour = TakeMisbehaviour(answer, i);
        if (misbehaviour == Misbehaviour::kStall || misbehaviour == Misbehaviour::kDropMidRead) {
          session.stalled = true;  // over UDP a dropped read is a silent one
          break;
        }
        co_await SendTo(Encoded(answer.packets[i], misbehaviour, true), peer);
      }
      // The session is removed after its last packet has gone, since the reference above is in use
      // until then.
      if (answer.close) sessions.erase(peer);
    }
  }

  // The datagram is taken by value so that it lives until the send is done. A send error is
  // dropped, so one unreachable peer does not end the service for the rest.
  awaitable<void> SendTo(std::vector<std::uint8_t> datagram, asio::ip::udp::endpoint peer) {
    std::error_code ignored;
    co_await udp_.async_send_to(asio::buffer(datagram), peer,
                                asio::redirect_error(use_awaitable, ignored));
  }

  // This runs on the strand of ServeUdp, so the two never use the socket at the same moment. It
  // owns its packets, because the answer they came from is gone by the time they are sent.
  awaitable<void> SendSlowly(std::vector<net::Packet> packets, asio::ip::udp::endpoint peer) {
    for (const auto& packet : packets) {
      co_await Pause(kSlowGap);
      co_await SendTo(Encoded(packet, Misbehaviour::kNone, true), peer);
    }
  }

  sim::SimulatedTerminalConfig terminal_;
  ServeOptions options_;
  // Guards the terminal's state: its TCP connections and its UDP peers are served on several
  // threads at once.
  mutable std::mutex mutex_;
  asio::io_context& io_;
  std::optional<server_support::AcceptLoop> accept_;
  // The UDP socket's requests and answers, one at a time.
  asio::strand<asio::io_context::executor_type> udp_strand_;
  asio::ip::udp::socket udp_;
  std::optional<StoredTables> tables_;
  std::uint16_t last_session_ = 0x4A00;
  bool misbehaved_ = false;
  std::uint16_t slow_session_ = 0;
  std::uint16_t disabled_by_ = 0;  // the session that disabled the terminal; 0: enabled
  std::set<std::shared_ptr<Connection>> connections_;  // every TCP client
};

ServedTerminal::ServedTerminal(asio::io_context& io, const asio::ip::tcp::endpoint& listen,
                               sim::SimulatedTerminalConfig terminal, ServeOptions options,
                               LogSink log)
    : impl_(std::make_unique<Impl>(io, listen, std::move(terminal), options, std::move(log))) {}
ServedTerminal::~ServedTerminal() = default;
asio::ip::tcp::endpoint ServedTerminal::LocalEndpoint() const {
  return impl_->LocalEndpoint();
}
void ServedTerminal::Start() {
  impl_->Start();
}
std::vector<sim::SimulatedPunch> ServedTerminal::Punches() const {
  return impl_->Punches();
}
PressOutcome ServedTerminal::Press(const std::string& card, const attendance::PunchTime& time) {
  return impl_->Press(card, time);
}

namespace {

const char* OutcomeText(PressOutcome outcome) {
  switch (outcome) {
    case PressOutcome::kRefused:
      return "refused, the terminal is disabled";
    case PressOutcome::kKept:
      return "kept";
    case PressOutcome::kSent:
      return "kept and sent";
  }
  return "";
}

// The served terminals and their io_context, kept alive by the press reader as long as it reads
// (a FIFO's reader waits in a read until the program ends).
struct ServedWorld {
  asio::io_context io;
  std::vector<std::unique_ptr<ServedTerminal>> served;
  std::vector<std::string> names;
};

void StartPressReader(const std::shared_ptr<ServedWorld>& world, const std::string& path,
                      const ServedTerminal::LogSink& log) {
  const bool named = world->names.size() > 1 || !world->names.front().empty();
  std::thread([world, path, named, log] {
    ReadPresses(
        path, named,
        [&](const PressLine& press) {
          const auto found = std::find(world->names.begin(), world->names.end(), press.terminal);
          const std::string which = press.terminal.empty() ? "" : " on " + press.terminal;
          if (found == world->names.end()) {
            log("press of " + press.card + which + ": no such terminal");
            return;
          }
          const auto time = press.time.value_or([] {
            const platform::LocalDateTime now = platform::LocalNow();
            return attendance::PunchTime{now.year, now.month,  now.day,
                                         now.hour, now.minute, now.second};
          }());
          try {
            const PressOutcome outcome =
                world->served[static_cast<std::size_t>(found - world->names.begin())]->Press(
                    press.card, time);
            log("pressed " + press.card + which + ": " + OutcomeText(outcome));
          } catch (const net::ProtocolError& e) {
            log("press of " + press.card + which + ": " + e.what());
          }
        },
        log);
  }).detach();
}

}  // namespace

void ServeUntilSignalled(const std::string& listen_text, std::vector<NamedTerminal> terminals,
                         const ServedTerminal::LogSink& log, const std::string& press_path) {
  const asio::ip::tcp::endpoint listen = server_support::ParseListenAddress(listen_text);
  if (listen.port() != 0 && listen.port() + terminals.size() - 1 > 65535)
    throw std::runtime_error("--listen: " + std::to_string(terminals.size()) +
                             " terminals from port " + std::to_string(listen.port()) +
                             " go beyond port 65535");
  const auto world = std::make_shared<ServedWorld>();
  auto& served = world->served;
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    const std::string prefix = terminals[i].name.empty() ? "" : terminals[i].name + ": ";
    const asio::ip::tcp::endpoint at(
        listen.address(),
        static_cast<asio::ip::port_type>(listen.port() == 0 ? 0 : listen.port() + i));
    try {
      served.push_back(std::make_unique<ServedTerminal>(
          world->io, at, std::move(terminals[i].terminal), terminals[i].options,
          [prefix, log](const std::string& line) { log(prefix + line); }));
      world->names.push_back(terminals[i].name);
    } catch (const std::system_error& e) {
      throw std::runtime_error(prefix + "cannot listen on " +
                               server_support::ListenAddressText(at) + ": " +
                               platform::ErrorText(e.code()));
    }
  }
  server_support::RunUntilSignalled(world->io, [&] {
    for (std::size_t i = 0; i < served.size(); ++i) {
      server_support::AnnounceListening(served[i]->LocalEndpoint(), terminals[i].name);
      served[i]->Start();
    }
    if (!press_path.empty() && !served.empty()) StartPressReader(world, press_path, log);
  });
}

NetworkTerminalServer::NetworkTerminalServer(const std::string& address, std::uint16_t port,
                                             sim::SimulatedTerminalConfig terminal,
                                             ServeOptions options)
    : terminal_(io_, {asio::ip::make_address(address), port}, std::move(terminal), options,
                [](const std::string& line) { std::cerr << "terminal server: " << line << '\n'; }) {
}
NetworkTerminalServer::~NetworkTerminalServer() {
  Stop();
}
std::uint16_t NetworkTerminalServer::Port() const {
  return terminal_.LocalEndpoint().port();
}
void NetworkTerminalServer::Start() {
  terminal_.Start();
  thread_ = std::thread([this] { io_.run(); });
}
void NetworkTerminalServer::Stop() {
  io_.stop();
  if (thread_.joinable()) thread_.join();
}
std::vector<sim::SimulatedPunch> NetworkTerminalServer::Punches() const {
  return terminal_.Punches();
}
PressOutcome NetworkTerminalServer::Press(const std::string& card,
                                          const attendance::PunchTime& time) {
  return terminal_.Press(card, time);
}

}  // namespace sim
