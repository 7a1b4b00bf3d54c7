// The per-connection protocol: challenge, login, then framed requests answered in order.
#include "dataserver/server/connection.h"

#include <chrono>

#include "dataserver/server/request_allowlist.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/login_proof.h"
#include "platform/crypto.h"

namespace dataserver {
namespace {

// A client that connects but does not log in is dropped after this long: a login takes one
// round trip, and a silent connection must not hold its place.
constexpr std::chrono::seconds kLoginTimeout{5};

// The error_code overload keeps a client that has already hung up from throwing here. Such
// connections all get the text "unknown peer", so they count as one address in the login throttle
// and the pre-login limit.
std::string AddressOf(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return peer.address().to_string();
}

std::string Describe(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

// The message cut to what an error frame carries, at a UTF-8 character boundary.
std::string ShortMessage(std::string message) {
  if (message.size() <= kMaxMessageBytes) return message;
  // message[end] is the first byte to be dropped. While it is a continuation byte, the cut would
  // split a character, so it moves back to the lead byte. A three-byte character starting at
  // kMaxMessageBytes - 1 has its second byte here; one step back drops it whole.
  size_t end = kMaxMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  message.resize(end);
  return message;
}

// Rounds down: 1999 ms reads "1 s".
std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

}  // namespace

// The initialisers use the members socket_ and shared_, as the parameters have been moved from.
// address_ is taken now because the peer's address can no longer be asked once the socket is
// closed.
Connection::Connection(asio::ip::tcp::socket socket, uint64_t id,
                       std::shared_ptr<ServerShared> shared)
    : socket_(std::move(socket)),
      shared_(std::move(shared)),
      counted_(shared_->connections.Open()),
      timer_(socket_.get_executor()),
      login_delay_(socket_.get_executor()),
      id_(id),
      address_(AddressOf(socket_)) {}

// Covers a connection destroyed without Close. After Close or a login the id is already gone from
// the queue, and Left ignores an unknown id.
Connection::~Connection() {
  shared_->pre_login.Left(id_);
}

void Connection::Log(const std::string& line) const {
  shared_->log("connection " + std::to_string(id_) + ": " + line);
}

// Must be called on an object already owned by a shared_ptr, so not from the constructor:
// shared_from_this would throw there.
void Connection::Start() {
  Log("accepted from " + Describe(socket_));
  std::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // The queue gets only a weak pointer, so waiting there keeps no connection alive. The callback
  // may run on the thread of another, newly arrived connection, hence the post to this one's
  // executor. A login may succeed before the posted handler runs, so it looks at logged_in_ again.
  shared_->pre_login.Arrived(id_, address_, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    asio::post(self->socket_.get_executor(), [self] {
      if (!self->logged_in_) self->Close("dropped for a newer connection not logged in yet");
    });
  });
  timer_.expires_after(kLoginTimeout);
  // The wait goes on through the throttle's delay in Handle. Cancelling cannot withdraw an expiry
  // that is already queued, so logged_in_ is tested besides the error.
  timer_.async_wait([self = shared_from_this()](std::error_code error) {
    if (!error && !self->logged_in_) self->Fail(kErrorLoginRequired, "login timed out");
  });
  Challenge challenge;
  try {
    platform::RandomBytes(challenge.nonce);
  } catch (const std::exception& e) {
    Fail(kErrorServer, e.what());
    return;
  }
  // CheckLogin computes the expected proof over this same nonce. As each connection draws its own,
  // a proof recorded on one does not fit another.
  nonce_ = challenge.nonce;
  challenge.password_required = shared_->options.password.has_value();
  // Reply goes on to ReadHeader once the frame is written, so this one call starts the whole read
  // and answer cycle.
  Reply(challenge);
}

void Connection::ReadHeader() {
  if (logged_in_) {
    // Silent between requests for the idle limit: the client has gone or forgotten the link.
    awaiting_request_ = true;
    timer_.expires_after(shared_->options.idle_limit);
    timer_.async_wait([self = shared_from_this()](std::error_code error) {
      // An expiry may already be queued when a header arrives or the timer is set again. The flag
      // catches the first case; an expiry time in the future catches the second, where a stale
      // handler would otherwise close a connection that has just been served.
      if (error || !self->awaiting_request_ ||
          self->timer_.expiry() > std::chrono::steady_clock::now()) {
        return;
      }
      self->Close("idle for " + Seconds(self->shared_->options.idle_limit));
    });
  }
  asio::async_read(
      socket_, asio::buffer(header_), [self = shared_from_this()](std::error_code error, size_t) {
        self->awaiting_request_ = false;
        // Before login the timer is the login time-out and must keep running; only the idle wait
        // ends with the header.
        if (self->logged_in_) self->timer_.cancel();
        if (error) {
          self->Close();
          return;
        }
        size_t length = 0;
        try {
          // After a header that cannot be parsed, the start of the next frame is unknown, so the
          // connection cannot go on.
          length = ParsePayloadLength(self->header_);
        } catch (const WireError& e) {
          self->Fail(kErrorProtocol, e.what());
          return;
        }
        // Before login only the login fits: nobody unknown makes the server
        // set aside a large buffer.
        if (!self->logged_in_ && length > kMaxLoginPayloadBytes) {
          self->Fail(kErrorProtocol, "frame of " + std::to_string(length) + " bytes before login");
          return;
        }
        self->ReadPayload(length);
      });
}

void Connection::ReadPayload(size_t length) {
  // ReadHeader has checked the length by now; it must do so before this allocation.
  payload_.resize(length);
  asio::async_read(socket_, asio::buffer(payload_),
                   [self = shared_from_this()](std::error_code error, size_t) {
                     if (error) {
                       self->Close();
                       return;
                     }
                     Message message;
                     try {
                       message = DecodePayload(self->payload_);
                     } catch (const WireError& e) {
                       self->Fail(kErrorProtocol, e.what());
                       return;
                     }
                     // A large request's buffer is not kept while the connection waits.
                     std::vector<uint8_t>().swap(self->payload_);
                     self->Handle(message);
                   });
}

void Connection::Handle(const Message& message) {
  if (logged_in_) {
    // The message is copied because the work outlives this handler. Nothing more is read until the
    // answer has been written, so session_ is used by one request at a time and needs no lock.
    OnStore([self = shared_from_this(), message] { return self->Serve(message); });
    return;
  }
  const auto* login = std::get_if<Login>(&message);
  if (!login) {
    Fail(kErrorLoginRequired, "login required before any request");
    return;
  }
  // Without a password the proof is not looked at and the throttle plays no part.
  if (!shared_->options.password) {
    CheckLogin(*login);
    return;
  }
  const auto wait = shared_->login_throttle.Admit(address_, std::chrono::steady_clock::now());
  if (!wait) {
    Fail(kErrorLoginThrottled, "too many failed logins from " + address_ + "; try again later");
    return;
  }
  // The delay is a timer, so a held attempt blocks no thread. Even a zero wait goes through it,
  // and the login is copied to last until then. Cancelled by Close or Fail, the handler gets an
  // error and checks nothing.
  login_delay_.expires_after(*wait);
  login_delay_.async_wait([self = shared_from_this(), login = *login](std::error_code error) {
    if (!error) self->CheckLogin(login);
  });
}

void Connection::CheckLogin(const Login& login) {
  const auto& password = shared_->options.password;
  if (password && !ProofsEqual(login.proof, LoginProof(*password, nonce_))) {
    shared_->login_throttle.Failed(address_, std::chrono::steady_clock::now());
    Fail(kErrorPasswordRejected, "password rejected");
    return;
  }
  if (password) shared_->login_throttle.Succeeded(address_);
  // Set before the session is opened, so that neither the login time-out nor a newer arrival ends
  // a connection still waiting for the database.
  logged_in_ = true;
  shared_->pre_login.Left(id_);
  timer_.cancel();
  // Opening the database may wait for a lock: on a store thread.
  OnStore([self = shared_from_this()]() -> Message {
    self->session_ = self->shared_->options.store->OpenSession();
    self->Log("logged in");
    return LoginAccepted{};
  });
}

// The work reports failure by throwing StoreError. Its reply is posted back to the socket's
// executor, because out_, the timers and the socket are used there and not on store threads.
void Connection::OnStore(std::function<Message()> work) {
  asio::post(shared_->store_threads, [self = shared_from_this(), work = std::move(work)] {
    Message reply;
    bool fatal = false;
    try {
      reply = work();
    } catch (const StoreError& e) {
      self->Log("error " + std::to_string(e.code()) + ": " + e.what());
      reply = ErrorReply{e.code(), ShortMessage(e.what())};
      // Later errors find a session in place, so they are answered and the connection stays open.
      fatal = !self->session_;  // the login's session could not be opened
    }
    asio::post(self->socket_.get_executor(), [self, reply = std::move(reply), fatal] {
      if (fatal) {
        const auto& error = std::get<ErrorReply>(reply);
        self->Fail(error.code, error.message);
        return;
      }
      self->Reply(reply);
    });
  });
}

// Runs on a store thread. The check comes before any use of session_.
Message Connection::Serve(const Message& request) {
  CheckAllowed(*shared_->options.shapes, request);
  if (const auto* sql = std::get_if<SqlRequest>(&request)) {
    if (sql->want_rows) return session_->Query(sql->sql, sql->params);
    return RowsAffected{session_->Execute(sql->sql, sql->params)};
  }
  if (const auto* describe = std::get_if<DescribeProcedure>(&request)) {
    return ProcedureParams{session_->DescribeProcedure(describe->name)};
  }
  if (const auto* call = std::get_if<CallProcedure>(&request)) {
    return ProcedureOutputs{session_->CallProcedure(call->name, call->params)};
  }
  // Reached by a message that decodes but is no request, such as a second login. It is answered as
  // an error and the session remains.
  throw StoreError(kErrorProtocol, "unexpected message from a client");
}

void Connection::Reply(const Message& message) {
  // An answer too large for one frame becomes an error; the connection stays usable.
  try {
    out_ = EncodeFrame(message);
  } catch (const WireError& e) {
    Log(std::string("error: ") + e.what());
    out_ = EncodeFrame(ErrorReply{kErrorResultTooLarge, e.what()});
  }
  // The frame lives in out_ since asio needs the buffer until the write completes. Reading resumes
  // only then, which keeps answers in the order of the requests.
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](std::error_code error, size_t) {
                      // A large answer's buffer is not kept while the connection waits.
                      std::vector<uint8_t>().swap(self->out_);
                      if (error) {
                        self->Close();
                        return;
                      }
                      self->ReadHeader();
                    });
}

void Connection::Fail(int32_t code, const std::string& message) {
  Log("error " + std::to_string(code) + ": " + message + "; closing");
  timer_.cancel();
  login_delay_.cancel();
  out_ = EncodeFrame(ErrorReply{code, ShortMessage(message)});
  // Closes whether or not the write succeeded, and only after it, so the client can still read the
  // reason.
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](std::error_code, size_t) { self->Close(); });
}

void Connection::Close(const std::string& why) {
  // Several pending handlers may each call Close; only the first does anything, so one closing
  // line is logged.
  if (!socket_.is_open()) return;
  shared_->pre_login.Left(id_);
  timer_.cancel();
  login_delay_.cancel();
  // Shutdown fails when the peer has already gone, and the close must still follow. Closing ends
  // pending reads and writes with an error, which releases their hold on this object.
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  Log(why.empty() ? "closed" : "closed, " + why);
}

}  // namespace dataserver
