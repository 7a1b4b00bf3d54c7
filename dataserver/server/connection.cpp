// The per-connection protocol: challenge, login, then framed requests answered in order.
#include "dataserver/server/connection.h"

#include <chrono>
#include <optional>
#include <span>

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

std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

// The window's answers in its order: a request of a shape clients may not send gets its refusal
// in its own place, the others run on the session as one window.
std::vector<Message> ServeAllowed(const StatementShapes& shapes, StoreSession& session,
                                  std::span<const Message> window) {
  std::vector<std::optional<Message>> refused(window.size());
  bool any_refused = false;
  for (size_t i = 0; i < window.size(); ++i) {
    try {
      CheckAllowed(shapes, window[i]);
    } catch (const StoreError& e) {
      refused[i] = ErrorReply::Of(e.code(), e.what());
      any_refused = true;
    }
  }
  if (!any_refused) return session.ServeWindow(window);
  std::vector<Message> allowed;
  for (size_t i = 0; i < window.size(); ++i) {
    if (!refused[i]) allowed.push_back(window[i]);
  }
  std::vector<Message> served;
  if (!allowed.empty()) served = session.ServeWindow(allowed);
  std::vector<Message> answers;
  answers.reserve(window.size());
  size_t next = 0;
  for (auto& answer : refused) {
    answers.push_back(answer ? std::move(*answer) : std::move(served[next++]));
  }
  return answers;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, uint64_t id,
                       std::shared_ptr<ServerShared> shared)
    : socket_(std::move(socket)),
      shared_(std::move(shared)),
      counted_(shared_->connections.Open()),
      timer_(socket_.get_executor()),
      login_delay_(socket_.get_executor()),
      id_(id),
      address_(AddressOf(socket_)) {}

Connection::~Connection() {
  shared_->pre_login.Left(id_);
}

void Connection::Log(const std::string& line) const {
  shared_->log("connection " + std::to_string(id_) + ": " + line);
}

void Connection::Start() {
  Log("accepted from " + Describe(socket_));
  std::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  shared_->pre_login.Arrived(id_, address_, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    asio::post(self->socket_.get_executor(), [self] {
      if (!self->logged_in_) self->Close("dropped for a newer connection not logged in yet");
    });
  });
  timer_.expires_after(kLoginTimeout);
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
  nonce_ = challenge.nonce;
  challenge.password_required = shared_->options.password.has_value();
  Answer(challenge);
}

void Connection::ReadNext() {
  if (closing_ || reading_ || !socket_.is_open()) return;
  if (!logged_in_ && login_read_) return;
  if (logged_in_) {
    if (Outstanding() >= window_) return;
    // Requests read ahead hold no more than one frame's worth of memory.
    if (Outstanding() > 0 && waiting_bytes_ + in_store_bytes_ >= kMaxPayloadBytes) return;
  }
  reading_ = true;
  WatchIdle();
  ReadHeader();
}

void Connection::WatchIdle() {
  if (!logged_in_ || !reading_ || Outstanding() > 0 || awaiting_request_) return;
  // Silent between requests for the idle limit: the client has gone or forgotten the link.
  awaiting_request_ = true;
  timer_.expires_after(shared_->options.idle_limit);
  timer_.async_wait([self = shared_from_this()](std::error_code error) {
    if (error || !self->awaiting_request_ ||
        self->timer_.expiry() > std::chrono::steady_clock::now()) {
      return;
    }
    self->Close("idle for " + Seconds(self->shared_->options.idle_limit));
  });
}

void Connection::ReadHeader() {
  asio::async_read(
      socket_, asio::buffer(header_), [self = shared_from_this()](std::error_code error, size_t) {
        if (self->awaiting_request_) {
          self->awaiting_request_ = false;
          self->timer_.cancel();
        }
        if (error) {
          self->Close();
          return;
        }
        size_t length = 0;
        try {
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
  payload_.resize(length);
  asio::async_read(socket_, asio::buffer(payload_),
                   [self = shared_from_this(), length](std::error_code error, size_t) {
                     self->reading_ = false;
                     if (error) {
                       self->Close();
                       return;
                     }
                     Message message;
                     uint8_t version = 0;
                     try {
                       message = DecodePayload(self->payload_, &version);
                       // A server set to the older version refuses the newer frames as it did.
                       if (version > self->shared_->options.protocol_version) {
                         throw WireError("unsupported protocol version");
                       }
                     } catch (const WireError& e) {
                       self->Fail(kErrorProtocol, e.what());
                       return;
                     }
                     // A large request's buffer is not kept while the connection waits.
                     std::vector<uint8_t>().swap(self->payload_);
                     if (self->logged_in_) {
                       self->Take(std::move(message), length);
                       return;
                     }
                     self->login_read_ = true;
                     self->version_ = version;
                     self->Handle(message);
                   });
}

void Connection::Handle(const Message& message) {
  const auto* login = std::get_if<Login>(&message);
  if (!login) {
    Fail(kErrorLoginRequired, "login required before any request");
    return;
  }
  if (!shared_->options.password) {
    CheckLogin(*login);
    return;
  }
  const auto wait = shared_->login_throttle.Admit(address_, std::chrono::steady_clock::now());
  if (!wait) {
    Fail(kErrorLoginThrottled, "too many failed logins from " + address_ + "; try again later");
    return;
  }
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
  logged_in_ = true;
  shared_->pre_login.Left(id_);
  timer_.cancel();
  const uint16_t window = version_ >= 2 ? std::max<uint16_t>(shared_->options.window, 1) : 1;
  // Opening the database may wait for a lock: on a store thread.
  OnStore([self = shared_from_this(), window]() -> Message {
    self->session_ = self->shared_->options.store->OpenSession();
    self->Log("logged in");
    return LoginAccepted{window};
  });
}

void Connection::OnStore(std::function<Message()> work) {
  asio::post(shared_->store_threads, [self = shared_from_this(), work = std::move(work)] {
    Message reply;
    try {
      reply = work();
    } catch (const StoreError& e) {
      self->Log("error " + std::to_string(e.code()) + ": " + e.what());
      reply = ErrorReply::Of(e.code(), e.what());
    }
    asio::post(self->socket_.get_executor(), [self, reply = std::move(reply)] {
      if (const auto* accepted = std::get_if<LoginAccepted>(&reply)) {
        self->window_ = accepted->window;
        self->Answer(reply);
        return;
      }
      // The login's session could not be opened.
      const auto& error = std::get<ErrorReply>(reply);
      self->Fail(error.code, error.message);
    });
  });
}

void Connection::Take(Message request, size_t bytes) {
  waiting_.push_back(std::move(request));
  waiting_bytes_ += bytes;
  ServeWaiting();
  ReadNext();
}

void Connection::ServeWaiting() {
  if (in_store_ > 0 || waiting_.empty() || closing_) return;
  std::vector<Message> window;
  window.swap(waiting_);
  in_store_ = window.size();
  in_store_bytes_ = waiting_bytes_;
  waiting_bytes_ = 0;
  asio::post(shared_->store_threads, [self = shared_from_this(), window = std::move(window)] {
    std::vector<Message> answers;
    try {
      answers = ServeAllowed(*self->shared_->options.shapes, *self->session_, window);
    } catch (const std::exception& e) {
      answers.assign(window.size(), ErrorReply::Of(kErrorServer, e.what()));
    }
    for (const Message& answer : answers) {
      if (const auto* error = std::get_if<ErrorReply>(&answer)) {
        self->Log("error " + std::to_string(error->code) + ": " + error->message);
      }
    }
    asio::post(self->socket_.get_executor(), [self, answers = std::move(answers)] {
      self->in_store_ = 0;
      self->in_store_bytes_ = 0;
      for (const Message& answer : answers) self->Answer(answer);
      self->ServeWaiting();
      self->ReadNext();
    });
  });
}

void Connection::Answer(const Message& message) {
  if (closing_) return;
  // An answer too large for one frame becomes an error; the connection stays usable.
  try {
    outbox_.push_back(EncodeFrame(message, version_));
  } catch (const WireError& e) {
    Log(std::string("error: ") + e.what());
    outbox_.push_back(EncodeFrame(ErrorReply{kErrorResultTooLarge, e.what()}, version_));
  }
  if (!writing_) WriteNext();
}

void Connection::WriteNext() {
  writing_ = true;
  asio::async_write(socket_, asio::buffer(outbox_.front()),
                    [self = shared_from_this()](std::error_code error, size_t) {
                      self->outbox_.pop_front();
                      if (error) {
                        self->writing_ = false;
                        self->Close();
                        return;
                      }
                      if (!self->outbox_.empty()) {
                        self->WriteNext();
                        return;
                      }
                      self->writing_ = false;
                      if (self->closing_) {
                        self->Close();
                        return;
                      }
                      self->ReadNext();
                      self->WatchIdle();
                    });
}

void Connection::Fail(int32_t code, const std::string& message) {
  if (closing_) return;
  Log("error " + std::to_string(code) + ": " + message + "; closing");
  timer_.cancel();
  login_delay_.cancel();
  // After the answers already queued, so the client reads them in order before the error.
  outbox_.push_back(EncodeFrame(ErrorReply::Of(code, message), version_));
  closing_ = true;
  if (!writing_) WriteNext();
}

void Connection::Close(const std::string& why) {
  if (!socket_.is_open()) return;
  shared_->pre_login.Left(id_);
  timer_.cancel();
  login_delay_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  Log(why.empty() ? "closed" : "closed, " + why);
}

}  // namespace dataserver
