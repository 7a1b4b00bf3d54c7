// Serving one client: list and file replies, refusals, bounded requests and the idle limit.
#include "upgrade_server/connection.h"

#include <algorithm>
#include <limits>

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/error_text.h"
#include "upgrade_server/request_log.h"
#include "upgrade_server/served_name.h"
#include "upgrade_server/server_texts.h"
#include "upgrade_server/site_manifest.h"

namespace upgrade_server {
namespace {

// Copied chunks: large enough to keep a link busy, small enough that many clients stay cheap.
constexpr size_t kChunkBytes = 64 * 1024;
// Sent from the file by the kernel, so no memory of ours; bounded so clients take turns.
constexpr size_t kSendFromFileBytes = 1024 * 1024;
// With more connections than this open, silent ones end after kCrowdedIdleLimit: idle clients
// must not use up the descriptors that the ones with requests need.
constexpr size_t kCrowdedConnections = 256;
constexpr std::chrono::seconds kCrowdedIdleLimit{5};

// Uses the error-code form because a client may already have gone by the time it is asked; the
// name is then "?" and no exception is thrown.
std::string PeerName(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const auto endpoint = socket.remote_endpoint(error);
  if (error) return "?";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace

// The executor and the peer name are taken from socket_, since the parameter has been moved from.
// The name is kept because the endpoint can no longer be asked for once the socket is closed.
Connection::Connection(asio::ip::tcp::socket socket, FileCatalog& catalog,
                       std::chrono::seconds idle_limit, server_support::ConnectionCount connections)
    : socket_(std::move(socket)),
      catalog_(catalog),
      idle_limit_(idle_limit),
      connections_(connections),
      counted_(connections_.Open()),
      idle_timer_(socket_.get_executor()),
      peer_(PeerName(socket_)) {}

void Connection::Start() {
  std::error_code error;
  // Replies are written in two parts (prefix, then contents); without this the second part can
  // wait for the client's delayed acknowledgement of the first.
  socket_.set_option(asio::ip::tcp::no_delay(true), error);
  // Sending from the file needs a socket that reports "would block" instead of waiting.
  socket_.non_blocking(true, error);
  // The idle clock has to be started before WatchIdle, which computes its first deadline from
  // last_progress_.
  Progress();
  WatchIdle();
  ReadPrefix();
}

std::chrono::seconds Connection::IdleLimit() const {
  // Crowding can only shorten the limit: with 257 connections a configured 60 s becomes 5 s, but 3
  // s stays 3 s.
  if (connections_.Current() <= kCrowdedConnections) return idle_limit_;
  return std::min(idle_limit_, kCrowdedIdleLimit);
}

void Connection::WatchIdle() {
  // Looks again at least every kCrowdedIdleLimit: the server may fill up in the meantime.
  const auto now = std::chrono::steady_clock::now();
  // With a 60 s limit and no progress for 58 s, the next look is in 2 s; after 10 s of silence it
  // is in 5 s.
  idle_timer_.expires_at(std::min(last_progress_ + IdleLimit(), now + kCrowdedIdleLimit));
  idle_timer_.async_wait([self = shared_from_this()](std::error_code error) {
    // Cancelling the timer arrives as an error. closed_ covers a wait that had already expired
    // when Close ran and so could no longer be cancelled.
    if (error || self->closed_) return;
    // Worked out afresh, as the number of connections may have changed while the timer ran.
    const std::chrono::seconds limit = self->IdleLimit();
    if (std::chrono::steady_clock::now() - self->last_progress_ >= limit) {
      self->Close("idle for " + std::to_string(limit.count()) + " s");
      return;
    }
    self->WatchIdle();
  });
}

void Connection::ReadPrefix() {
  // Each handler holds a shared pointer to the connection, which keeps it and its buffers alive
  // while an operation is pending. One request is handled at a time, so the member buffers can be
  // reused for the next.
  asio::async_read(socket_, asio::buffer(prefix_),
                   [self = shared_from_this()](std::error_code error, size_t) {
                     if (error) {
                       // Between requests an end of stream is the client's normal goodbye.
                       if (error == asio::error::eof) return self->Close("");
                       return self->Close(platform::ErrorText(error));
                     }
                     self->Progress();
                     size_t length = 0;
                     try {
                       // The result sizes body_ before a single body byte has arrived, so a bound
                       // on a request's memory has to come from this call.
                       length = RequestBodyLength(self->prefix_);
                     } catch (const RequestError& bad) {
                       // Logged here in its own wording; the empty reason then keeps Close from
                       // writing a second line.
                       LogLine(self->peer_ + " bad request: " + bad.what() + "; closed");
                       return self->Close("");
                     }
                     self->ReadBody(length);
                   });
}

void Connection::ReadBody(size_t length) {
  body_.resize(length);
  asio::async_read(socket_, asio::buffer(body_),
                   [self = shared_from_this()](std::error_code error, size_t) {
                     // Unlike in ReadPrefix, an end of stream here is logged, because a prefix has
                     // promised a body.
                     if (error)
                       return self->Close("request cut short: " + platform::ErrorText(error));
                     self->Progress();
                     try {
                       self->Answer(ParseRequestBody(self->body_));
                     } catch (const RequestError& bad) {
                       LogLine(self->peer_ + " bad request: " + bad.what() + "; closed");
                       self->Close("");
                     }
                   });
}

void Connection::Answer(Request request) {
  if (request.command == Command::kSendList) return SendList();
  if (request.command == Command::kSendManifest) return SendManifest();
  SendFile(request.name);
}

void Connection::SendList() {
  request_ = "list";
  try {
    // list_ holds the catalog until the write has finished, because the reply is sent straight
    // from its text without a copy.
    list_ = catalog_.Current();
  } catch (const std::exception& failure) {
    // The cause goes to the log only; the client gets a fixed text, and the connection stays open
    // for its next request.
    LogLine(std::string("cannot build the list: ") + failure.what());
    refusal_ = RefusalReply(platform::Utf8ToAnsi(texts::kListUnavailable));
    return asio::async_write(socket_, asio::buffer(refusal_),
                             [self = shared_from_this()](std::error_code error, size_t) {
                               if (error)
                                 return self->Close("list refusal: " + platform::ErrorText(error));
                               self->Finished("refused, list unavailable");
                             });
  }
  // The block is the text and one more byte, which clients skip.
  static constexpr uint8_t kBlockEnd = 0;
  // The announced length includes the end byte: a text of 100 bytes is announced as 101.
  reply_prefix_ = MakeReplyPrefix(kListStatus, static_cast<uint32_t>(list_->text.size() + 1));
  // This array may go out of scope after the call because asio copies the buffer descriptors. The
  // bytes behind them may not, which is why they are in members and a static constant.
  const std::array<asio::const_buffer, 3> parts = {
      asio::buffer(reply_prefix_), asio::buffer(list_->text), asio::buffer(&kBlockEnd, 1)};
  asio::async_write(socket_, parts, [self = shared_from_this()](std::error_code error, size_t) {
    if (error) return self->Close("list reply: " + platform::ErrorText(error));
    // Both counts are taken before the reset, which gives up this connection's hold on the
    // catalog.
    const size_t files = self->list_->files.size();
    const size_t bytes = self->list_->text.size();
    self->list_.reset();
    self->Finished("0, " + std::to_string(files) + " files, " + std::to_string(bytes) +
                   " bytes of text");
  });
}

void Connection::SendManifest() {
  request_ = "manifest";
  std::optional<std::string> text;
  std::string why = "no manifest";
  try {
    text = ReadManifestFile(catalog_.canonical_root());
  } catch (const std::exception& failure) {
    why = failure.what();
  }
  if (!text) return Refuse(texts::kNoManifest, {}, why);
  manifest_ = std::move(*text);
  static constexpr uint8_t kBlockEnd = 0;
  reply_prefix_ = MakeReplyPrefix(kListStatus, static_cast<uint32_t>(manifest_.size() + 1));
  const std::array<asio::const_buffer, 3> parts = {
      asio::buffer(reply_prefix_), asio::buffer(manifest_), asio::buffer(&kBlockEnd, 1)};
  asio::async_write(socket_, parts, [self = shared_from_this()](std::error_code error, size_t) {
    if (error) return self->Close("manifest reply: " + platform::ErrorText(error));
    const size_t bytes = self->manifest_.size();
    self->manifest_.clear();
    self->Finished("0, " + std::to_string(bytes) + " bytes");
  });
}

void Connection::SendFile(const std::string& name) {
  request_ = "file " + Printable(name);
  // The checks run from cheap to costly, and all of them come before the reply prefix, since after
  // it a refusal can no longer be sent.
  if (!IsConfinedName(name)) return Refuse(texts::kBadName, name, "outside the served folder");
  std::shared_ptr<const Catalog> list;
  try {
    list = catalog_.Latest();
  } catch (const std::exception& failure) {
    return Refuse(texts::kUnreadable, name, failure.what());
  }
  // `listed` points into the catalog, so the local `list` must be kept until the path has been
  // used.
  const ListedFile* listed = list->Find(name);
  if (listed == nullptr) return Refuse(texts::kNotOffered, name, "not in the list");
  // A link inside the folder may have been pointed elsewhere since the list was built.
  if (!StaysInside(catalog_.canonical_root(), listed->path))
    return Refuse(texts::kNotOffered, name, "now leads outside the served folder");
  std::error_code reason;
  file_ = platform::ServedFile::Open(platform::PathUtf8(listed->path), &reason);
  if (file_ == nullptr)
    return Refuse(texts::kUnreadable, name, "cannot be opened: " + platform::ErrorText(reason));
  // A file of exactly 2147483647 bytes is still served; one byte more is refused.
  if (file_->Size() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    file_.reset();
    return Refuse(texts::kUnreadable, name, "grew past what a reply can announce");
  }
  // Fixes the amount to send at the announced size, so bytes appended to the file later are not
  // sent and the client's count stays right.
  remaining_ = file_->Size();
  reply_prefix_ = MakeReplyPrefix(kFileStatus, static_cast<uint32_t>(remaining_));
  asio::async_write(socket_, asio::buffer(reply_prefix_),
                    [self = shared_from_this()](std::error_code error, size_t) {
                      if (error) return self->Close("file reply: " + platform::ErrorText(error));
                      self->Progress();
                      self->SendFileBody();
                    });
}

// The reason `why` is for the log; the client sees `text` converted to the ANSI code page,
// followed by the name as it is. A refusal ends in Finished, so the connection goes on to the next
// request.
void Connection::Refuse(std::string_view text, const std::string& name, const std::string& why) {
  refusal_ = RefusalReply(platform::Utf8ToAnsi(text) + name);
  asio::async_write(socket_, asio::buffer(refusal_),
                    [self = shared_from_this(), why](std::error_code error, size_t) {
                      if (error) return self->Close("refusal: " + platform::ErrorText(error));
                      self->Finished("refused, " + why);
                    });
}

void Connection::SendFileBody() {
  // A posted call is not cancelled by closing the socket, so it can still arrive after the idle
  // timer has closed the connection.
  if (closed_) return;
  // Also the path of an empty file, which is complete as soon as its prefix is sent.
  if (remaining_ == 0) {
    const uint64_t size = file_->Size();
    file_.reset();
    return Finished("1, " + std::to_string(size) + " bytes");
  }
  if (copy_) return CopyFileChunk();
  // If each send takes all it is offered, 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB. A send may
  // take less, so remaining_ drops by what was really sent.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(remaining_, kSendFromFileBytes));
  const auto result = file_->SendTo(static_cast<uintptr_t>(socket_.native_handle()), count);
  using Status = platform::ServedFile::SendStatus;
  switch (result.status) {
    case Status::kSent:
      remaining_ -= result.bytes;
      Progress();
      // Back through the queue, so one fast client does not starve the others on this thread.
      return asio::post(socket_.get_executor(),
                        [self = shared_from_this()] { self->SendFileBody(); });
    case Status::kWouldBlock:
      // Waits for room in the socket without holding any file data. Waiting does not count as
      // progress, so a client that stops reading runs into the idle limit.
      return socket_.async_wait(
          asio::socket_base::wait_write, [self = shared_from_this()](std::error_code error) {
            if (error) return self->Close("file contents: " + platform::ErrorText(error));
            self->SendFileBody();
          });
    case Status::kUnsupported:
      // Remembered so that the following chunks go directly to copying without trying SendTo
      // again.
      copy_ = true;
      return CopyFileChunk();
    case Status::kFailed:
      // The client has been promised a length that can no longer be met, so ending the connection
      // is the one way left to signal the failure. No error code means the file ran out early.
      return Close("broken off with " + std::to_string(remaining_) + " bytes unsent: " +
                   (result.reason ? platform::ErrorText(result.reason) : "the file shrank"));
  }
}

void Connection::CopyFileChunk() {
  chunk_.resize(kChunkBytes);
  // The last chunk is cut to what is left, so the reply never exceeds the announced length.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining_, chunk_.size()));
  std::error_code reason;
  const auto got = file_->Read(chunk_.data(), want, &reason);
  // No value means the read failed, and zero bytes means the file ended before the announced size;
  // the log tells the two apart.
  if (!got || *got == 0)
    return Close(
        "broken off with " + std::to_string(remaining_) + " bytes unsent: " +
        (got ? "the file shrank" : "the file cannot be read: " + platform::ErrorText(reason)));
  // Completes once the whole chunk is written or an error occurs, so chunk_ is not refilled while
  // the socket still needs it.
  asio::async_write(socket_, asio::buffer(chunk_.data(), *got),
                    [self = shared_from_this()](std::error_code error, size_t written) {
                      if (error) return self->Close("file contents: " + platform::ErrorText(error));
                      self->remaining_ -= written;
                      self->Progress();
                      self->SendFileBody();
                    });
}

void Connection::Finished(const std::string& outcome) {
  LogLine(peer_ + " " + request_ + ": " + outcome);
  // Cleared so that a close between requests is not logged under the request that has just ended.
  request_.clear();
  ReadPrefix();
}

void Connection::Close(const std::string& why) {
  if (closed_) return;
  // Set before the socket is closed: that aborts pending operations, whose handlers call Close
  // again with an error and must neither log nor close twice.
  closed_ = true;
  if (!why.empty()) LogLine(peer_ + (request_.empty() ? "" : " " + request_) + ": closed, " + why);
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  // Ends the pending wait now; its handler would otherwise keep the connection alive until the
  // next look, up to 5 s later.
  idle_timer_.cancel();
}

}  // namespace upgrade_server
