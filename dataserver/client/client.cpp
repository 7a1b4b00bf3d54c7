// The client's link: asio operations run to completion or to the timeout on a private context.
#include "dataserver/client/client.h"

#include <algorithm>
#include <asio.hpp>

#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/login_proof.h"
#include "platform/error_text.h"

namespace dataserver {

class Client::Link {
 public:
  Link(std::chrono::milliseconds timeout, uint8_t version) : timeout_(timeout), version_(version) {}

  // Returns the window the server allows.
  uint16_t Open(const ConnectOptions& options) {
    asio::ip::tcp::resolver resolver(io_);
    asio::ip::tcp::resolver::results_type endpoints;
    std::error_code result = asio::error::would_block;
    resolver.async_resolve(options.host, std::to_string(options.port),
                           [&](std::error_code error, auto found) {
                             result = error;
                             endpoints = std::move(found);
                           });
    Run(result, kErrorConnectFailed, "cannot resolve " + options.host);
    result = asio::error::would_block;
    asio::async_connect(socket_, endpoints,
                        [&](std::error_code error, const auto&) { result = error; });
    Run(result, kErrorConnectFailed,
        "cannot connect to " + options.host + ":" + std::to_string(options.port));
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);

    const Message greeting = Receive();
    const auto* challenge = std::get_if<Challenge>(&greeting);
    if (!challenge) throw ClientError(kErrorProtocol, "the server did not send a challenge");
    Login login;
    login.proof = LoginProof(options.password, challenge->nonce);
    Send(login);
    const Message answer = Receive();
    if (const auto* error = std::get_if<ErrorReply>(&answer)) {
      throw ClientError(error->code, error->message);
    }
    const auto* accepted = std::get_if<LoginAccepted>(&answer);
    if (!accepted) throw ClientError(kErrorProtocol, "unexpected answer to the login");
    return accepted->window;
  }

  bool IsOpen() const { return socket_.is_open(); }

  void Send(const Message& message) {
    std::vector<uint8_t> frame;
    try {
      frame = EncodeFrame(message, version_);
    } catch (const WireError& e) {
      throw ClientError(kErrorParameter, e.what());
    }
    std::error_code result = asio::error::would_block;
    asio::async_write(socket_, asio::buffer(frame),
                      [&](std::error_code error, size_t) { result = error; });
    Run(result, kErrorLinkLost, "link to the server lost");
  }

  Message Receive() {
    std::array<uint8_t, kFrameHeaderBytes> header{};
    Read(asio::buffer(header));
    std::vector<uint8_t> payload;
    try {
      // The header gives the payload's size, so it must be read and parsed first. Errors thrown by
      // Read are ClientError and pass this catch unchanged.
      payload.resize(ParsePayloadLength(header));
      Read(asio::buffer(payload));
      return DecodePayload(payload);
    } catch (const WireError& e) {
      throw ClientError(kErrorProtocol,
                        std::string("malformed frame from the server: ") + e.what());
    }
  }

 private:
  void Read(asio::mutable_buffer buffer) {
    std::error_code result = asio::error::would_block;
    asio::async_read(socket_, buffer, [&](std::error_code error, size_t) { result = error; });
    Run(result, kErrorLinkLost, "link to the server lost");
  }

  // Runs the pending operation until it completes or the timeout passes; throws on failure.
  void Run(std::error_code& result, int32_t code, const std::string& what) {
    // A context that ran out of work stays stopped, and without the restart the next run_for would
    // return at once.
    io_.restart();
    io_.run_for(timeout_);
    // Handlers overwrite would_block with their outcome, so finding it still here means that the
    // handler has not run.
    if (result == asio::error::would_block) {
      std::error_code ignored;
      socket_.close(ignored);
      io_.restart();
      io_.run();  // lets the cancelled operation finish before its locals go away
      throw ClientError(kErrorTimeout, what + ": no answer in time");
    }
    if (result) throw ClientError(code, what + ": " + platform::ErrorText(result));
  }

  std::chrono::milliseconds timeout_;
  uint8_t version_;
  asio::io_context io_;
  // Declared after io_, so it is built after the context it uses and destroyed before it.
  asio::ip::tcp::socket socket_{io_};
};

Client::Client() = default;
// Defined here, where Link is complete, because unique_ptr needs the full type to delete it.
Client::~Client() = default;

void Client::Connect(const ConnectOptions& options) {
  Close();
  uint8_t version = std::clamp(options.protocol_version, kOldestProtocolVersion, kProtocolVersion);
  for (;;) {
    auto link = std::make_unique<Link>(options.timeout, version);
    try {
      const uint16_t allowed = link->Open(options);
      window_ = std::max<size_t>(1, std::min<size_t>(options.window, allowed));
    } catch (const ClientError& e) {
      // A server of an older version refuses the newer login frame as malformed, and closes.
      if (e.code() == kErrorProtocol && version > kOldestProtocolVersion) {
        version = kOldestProtocolVersion;
        continue;
      }
      last_error_code_ = e.code();
      throw;
    }
    link_ = std::move(link);
    version_ = version;
    last_error_code_ = 0;
    return;
  }
}

bool Client::IsConnected() const {
  // Reflects only this end's socket; a server that has gone away shows up at the next send or
  // receive.
  return link_ && link_->IsOpen();
}

void Client::Close() {
  link_.reset();
  in_flight_ = 0;
}

void Client::Failed(const ClientError& e) {
  if (e.code() == kErrorLinkLost || e.code() == kErrorTimeout ||
      (e.code() == kErrorProtocol && IsConnected())) {
    Close();
  }
  last_error_code_ = e.code();
}

template <typename Reply>
Reply Client::Answer() {
  Message answer = link_->Receive();
  if (auto* reply = std::get_if<Reply>(&answer)) {
    last_error_code_ = 0;
    return std::move(*reply);
  }
  if (const auto* error = std::get_if<ErrorReply>(&answer)) {
    // After these the server closes its end: follow it.
    if (error->code == kErrorProtocol || error->code == kErrorLoginRequired) Close();
    throw ClientError(error->code, error->message);
  }
  throw ClientError(kErrorProtocol, "unexpected answer from the server");
}

template <typename Reply>
Reply Client::Transact(const Message& request) {
  if (in_flight_ > 0) throw std::logic_error("a command while pipelined calls await answers");
  try {
    if (!IsConnected()) throw ClientError(kErrorNotConnected, "not connected to the server");
    link_->Send(request);
    return Answer<Reply>();
  } catch (const ClientError& e) {
    Failed(e);
    throw;
  }
}

void Client::SendCall(std::string_view name, const std::vector<Param>& params) {
  if (in_flight_ >= window_) throw std::logic_error("a call beyond the window");
  try {
    if (!IsConnected()) throw ClientError(kErrorNotConnected, "not connected to the server");
    link_->Send(dataserver::CallProcedure{std::string(name), params});
    ++in_flight_;
  } catch (const ClientError& e) {
    // A call that cannot be encoded was not sent, and the link carries on.
    Failed(e);
    throw;
  }
}

std::vector<Param> Client::ReceiveCall() {
  if (in_flight_ == 0) throw std::logic_error("no call awaits an answer");
  try {
    if (!IsConnected()) throw ClientError(kErrorNotConnected, "not connected to the server");
    --in_flight_;
    return Answer<ProcedureOutputs>().values;
  } catch (const ClientError& e) {
    Failed(e);
    throw;
  }
}

ResultSet Client::Query(std::string_view sql, const std::vector<Param>& params) {
  return Transact<ResultSet>(SqlRequest{true, std::string(sql), params});
}

int64_t Client::Execute(std::string_view sql, const std::vector<Param>& params) {
  return Transact<RowsAffected>(SqlRequest{false, std::string(sql), params}).count;
}

std::vector<ParamInfo> Client::DescribeProcedure(std::string_view name) {
  // The namespace is spelled out because inside the class the plain name finds the method, not the
  // message type.
  return Transact<ProcedureParams>(dataserver::DescribeProcedure{std::string(name)}).params;
}

std::vector<Param> Client::CallProcedure(std::string_view name, const std::vector<Param>& params) {
  return Transact<ProcedureOutputs>(dataserver::CallProcedure{std::string(name), params}).values;
}

}  // namespace dataserver
