// The per-connection protocol: challenge, login, then framed requests answered in order.
#include "dataserver/server/connection.h"

#include <chrono>

#include "dataserver/store/store_error.h"
#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/login_proof.h"
#include "platform/crypto.h"

namespace dataserver {
namespace {

// A client that connects but does not log in is dropped after this long.
constexpr std::chrono::seconds kLoginTimeout{15};

std::string Describe(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

// The message cut to what an error frame carries, at a UTF-8 character boundary.
std::string ShortMessage(std::string message) {
  if (message.size() <= kMaxMessageBytes) return message;
  size_t end = kMaxMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  message.resize(end);
  return message;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, uint64_t id, const ServerOptions& options,
                       LogSink log)
    : socket_(std::move(socket)),
      login_timer_(socket_.get_executor()),
      id_(id),
      options_(options),
      log_(std::move(log)) {}

void Connection::Log(const std::string& line) const {
  log_("connection " + std::to_string(id_) + ": " + line);
}

void Connection::Start() {
  Log("accepted from " + Describe(socket_));
  std::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  login_timer_.expires_after(kLoginTimeout);
  login_timer_.async_wait([self = shared_from_this()](std::error_code error) {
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
  challenge.password_required = options_.password.has_value();
  Reply(challenge);
}

void Connection::ReadHeader() {
  asio::async_read(socket_, asio::buffer(header_),
                   [self = shared_from_this()](std::error_code error, size_t) {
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
                     self->ReadPayload(length);
                   });
}

void Connection::ReadPayload(size_t length) {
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
                     self->Handle(message);
                   });
}

void Connection::Handle(const Message& message) {
  if (!logged_in_) {
    const auto* login = std::get_if<Login>(&message);
    if (!login) {
      Fail(kErrorLoginRequired, "login required before any request");
      return;
    }
    if (options_.password && !ProofsEqual(login->proof, LoginProof(*options_.password, nonce_))) {
      Fail(kErrorPasswordRejected, "password rejected");
      return;
    }
    try {
      session_ = options_.store->OpenSession();
    } catch (const StoreError& e) {
      Fail(kErrorServer, e.what());
      return;
    }
    logged_in_ = true;
    login_timer_.cancel();
    Log("logged in");
    Reply(LoginAccepted{});
    return;
  }
  try {
    Reply(Serve(message));
  } catch (const StoreError& e) {
    Log("error " + std::to_string(e.code()) + ": " + e.what());
    Reply(ErrorReply{e.code(), ShortMessage(e.what())});
  }
}

Message Connection::Serve(const Message& request) {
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
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](std::error_code error, size_t) {
                      if (error) {
                        self->Close();
                        return;
                      }
                      self->ReadHeader();
                    });
}

void Connection::Fail(int32_t code, const std::string& message) {
  Log("error " + std::to_string(code) + ": " + message + "; closing");
  login_timer_.cancel();
  out_ = EncodeFrame(ErrorReply{code, ShortMessage(message)});
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](std::error_code, size_t) { self->Close(); });
}

void Connection::Close() {
  if (!socket_.is_open()) return;
  login_timer_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  Log("closed");
}

}  // namespace dataserver
