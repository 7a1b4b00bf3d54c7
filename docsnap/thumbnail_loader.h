// Decodes the strip's thumbnails on a thread of its own, so the window keeps answering while a
// strip of large pictures fills; each thumbnail is handed over as soon as it is ready.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/rgb_image.h"

namespace docsnap {

class ThumbnailLoader {
 public:
  // Called on the loader's thread with the batch number, the column and the thumbnail (empty when
  // the file could not be decoded). The window passes it on to its own thread.
  using Delivery = std::function<void(std::uint64_t batch, int column, image::RgbImage thumbnail)>;

  explicit ThumbnailLoader(Delivery deliver);
  // Waits for the thumbnail being decoded, drops the rest.
  ~ThumbnailLoader();
  ThumbnailLoader(const ThumbnailLoader&) = delete;
  ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

  // Replaces whatever was still waiting with these files, column by column; returns the batch
  // number their deliveries carry, so a receiver can drop those of earlier batches.
  std::uint64_t Load(const std::vector<std::string>& paths);

 private:
  struct Job {
    std::uint64_t batch;
    int column;
    std::string path;
  };
  void Work();

  Delivery deliver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::uint64_t batch_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace docsnap
