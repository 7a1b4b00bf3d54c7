// The thumbnail worker: one queue, one thread, newest batch only.
#include "docsnap/thumbnail_loader.h"

#include "docsnap/thumbnail.h"

namespace docsnap {

ThumbnailLoader::ThumbnailLoader(Delivery deliver)
    : deliver_(std::move(deliver)), worker_([this] { Work(); }) {}

ThumbnailLoader::~ThumbnailLoader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  worker_.join();
}

std::uint64_t ThumbnailLoader::Load(const std::vector<std::string>& paths) {
  std::uint64_t batch;
  {
    std::lock_guard lock(mutex_);
    batch = ++batch_;
    jobs_.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      jobs_.push_back({batch, static_cast<int>(i), paths[i]});
    }
  }
  wake_.notify_one();
  return batch;
}

void ThumbnailLoader::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Whatever goes wrong with one file (not a picture, too large, out of memory) leaves its cell
    // empty, as for a file that vanished: nothing may end this thread, which would end DocSnap.
    image::RgbImage thumbnail;
    try {
      thumbnail = DecodeThumbnail(job.path);
    } catch (...) {
      thumbnail = {};
    }
    try {
      deliver_(job.batch, job.column, std::move(thumbnail));
    } catch (...) {
    }
  }
}

}  // namespace docsnap
