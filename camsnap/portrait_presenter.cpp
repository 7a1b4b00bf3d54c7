// The handlers of the webcam window, written against its view and its capture component.
#include "camsnap/portrait_presenter.h"

#include <cstdint>
#include <utility>

#include "camsnap/camsnap_texts.h"
#include "camsnap/portrait_image.h"
#include "image/dib.h"
#include "image/jpeg.h"
#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/shared_read_file.h"

namespace camsnap {
namespace {

// Far above any frame a webcam writes; a larger file is not read into memory.
constexpr std::uint64_t kMaxFrameFileSize = std::uint64_t{256} << 20;

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadFrameFile(const std::string& path) {
  const auto file = platform::SharedReadFile::Open(path);
  if (!file) return std::nullopt;
  const auto size = file->Size();
  if (!size || *size > kMaxFrameFileSize) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto read = file->Read(bytes.data() + done, bytes.size() - done);
    if (!read || *read == 0) return std::nullopt;
    done += *read;
  }
  return bytes;
}

}  // namespace

PortraitPresenter::PortraitPresenter(VideoCapture& capture, PortraitView& view,
                                     std::string program_folder, std::string return_file)
    : capture_(capture),
      view_(view),
      program_folder_(std::move(program_folder)),
      return_file_(std::move(return_file)) {}

void PortraitPresenter::Start() {
  // The return file's presence after the end means a portrait confirmed in this run: one left
  // from before that cannot go is reported, and tried again at the end.
  std::error_code reason;
  if (platform::IsFile(return_file_) && !platform::RemoveFile(return_file_, &reason)) {
    earlier_portrait_left_ = true;
    view_.ShowMessage(std::string(texts::kEarlierPortraitStays) + return_file_ + "\n" +
                          platform::ErrorText(reason),
                      std::string(texts::kEarlierPortraitCaption));
  }
  capture_.SelectDriver(0);
  try {
    capture_.OpenDriver();
    capture_.StartPreview();
  } catch (const CaptureError&) {
    view_.ShowMessage(std::string(texts::kCannotOpenCamera),
                      std::string(texts::kCannotOpenCameraCaption));
  }
}

void PortraitPresenter::ChooseVideoFormat() {
  capture_.ShowFormatDialog();
}

void PortraitPresenter::ChooseVideoSource() {
  capture_.ShowSourceDialog();
}

void PortraitPresenter::TakePicture() {
  const std::string path = program_folder_ + std::string(texts::kCaptureFile);
  // A frame file the driver wrote but that cannot be read as a picture is a failed grab too:
  // the earlier portrait stays.
  std::optional<image::RgbImage> frame;
  if (capture_.SaveFrame(path)) {
    if (const auto bytes = ReadFrameFile(path)) {
      try {
        frame = image::DecodeDib(*bytes);
      } catch (const image::ImageError&) {
      }
    }
  }
  if (!frame) {
    view_.ShowMessage(std::string(texts::kGrabFailed), std::string(texts::kGrabFailedCaption));
    return;
  }
  imgCapPic = CutPortrait(*frame, view_.CutFrame());
  view_.ShowPortrait(*imgCapPic);
}

void PortraitPresenter::DragCutFrame() {
  view_.DragCutFrame();
  const Rect picture{0, 0, kPreviewSize.width, kPreviewSize.height};
  view_.MoveCutFrame(ClampCutFrame(view_.CutFrame(), picture));
}

void PortraitPresenter::SavePortraitAs() {
  if (!CheckPortrait()) return;
  const std::optional<SaveChoice> choice = view_.AskSaveFile();
  if (!choice) return;
  Write(choice->path, choice->bitmap ? image::EncodeBmp(*imgCapPic)
                                     : image::EncodeJpeg(*imgCapPic, kJpegQuality));
}

void PortraitPresenter::ReturnPortrait() {
  if (!CheckPortrait()) return;
  if (!Write(return_file_, image::EncodeBmp(*imgCapPic))) return;
  earlier_portrait_left_ = false;
  view_.Close();
}

void PortraitPresenter::Close() {
  capture_.CloseDriver();
  if (earlier_portrait_left_ && platform::IsFile(return_file_) &&
      !platform::RemoveFile(return_file_)) {
    view_.ShowMessage(std::string(texts::kEarlierPortraitNotThisRun) + return_file_,
                      std::string(texts::kEarlierPortraitCaption));
  }
}

bool PortraitPresenter::CheckPortrait() {
  if (imgCapPic) return true;
  view_.ShowMessage(std::string(texts::kNoPicture), std::string(texts::kSavePictureCaption));
  return false;
}

bool PortraitPresenter::Write(const std::string& path, const std::string& bytes) {
  try {
    // Never a half-written file under the final name: the caller takes any file it finds at the
    // return path for a confirmed portrait.
    platform::ReplaceFileDurably(path, bytes);
    return true;
  } catch (const platform::DurableWriteError& e) {
    view_.ShowMessage(e.what(), std::string(texts::kSavePictureCaption));
    return false;
  }
}

}  // namespace camsnap
