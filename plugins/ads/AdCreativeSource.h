#pragma once
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Http.h"
#include "engine/render/ProceduralTexture.h"
#include "plugins/ads/AdInventory.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/AdPicture.h"
#include "plugins/ads/AdPictureCache.h"

namespace flycar {

class Texture;

// Where the SDK's creatives come from: the built-in creatives, an ad folder or an ad server.
// The inventory is read and parsed on the ad worker; a source that could not be read is tried
// again after a pause that doubles with each failure (one minute, then two, ... at most an
// hour), never at every load. Pictures are read, checked and measured for the size they are
// drawn at on the worker and kept in a bounded cache as their encoded bytes; a picture is decoded
// and scaled down (on a worker when its ad starts showing) only to be drawn.
class AdCreativeSource {
 public:
  enum class State { Idle, Loading, Ready, Failed };
  enum class PictureState { Loading, Done, Failed };

  static constexpr double kFirstRetryPause = 60.0;     // seconds after the first failure
  static constexpr double kLongestRetryPause = 3600.0;  // the pause stops doubling here
  // A picture file of an ad folder larger than this is refused unread (a 4096 × 4096 PNG of
  // photographic detail stays below it; downloads have the HTTP client's body cap).
  static constexpr std::size_t kMaxPictureFileBytes = std::size_t{32} << 20;

  AdCreativeSource();
  ~AdCreativeSource();
  AdCreativeSource(const AdCreativeSource&) = delete;
  AdCreativeSource& operator=(const AdCreativeSource&) = delete;

  // "" : the built-in creatives; "http://..." / "https://...": an ad server; else a folder.
  void SetSource(std::string source);
  // How log lines name the source.
  std::string Name() const;
  bool IsServer() const;

  // Starts reading the inventory (clock: real seconds, for the retry pause).
  void StartInventory(double clock);
  // After a failure: starts a new read once the pause is over.
  void RetryIfDue(double clock);
  // Takes a finished read over; `wait` blocks for a read still running on the worker (never for
  // a download). True in the call that finished the read (ready or failed).
  bool PollInventory(bool wait);

  State state() const { return state_; }
  const std::string& error() const { return error_; }
  const AdInventory& inventory() const { return inventory_; }
  // Seconds until the next read of a failed source, 0 when a read may start.
  double RetryIn(double clock) const;

  // Starts reading and decoding a creative's picture for a box unless it is cached or on its way.
  void RequestPicture(int creative, const AdCreativeBox& box);
  // The picture of a creative of the inventory for a box: from the cache, or read and decoded
  // on the worker (started by the first call). `wait` blocks for a decode of a built-in or
  // folder picture. Done: `picture` holds it; Failed: `error` says why.
  PictureState Picture(int creative, const AdCreativeBox& box, bool wait, std::shared_ptr<const Texture>& picture,
                       std::string& error);
  // Takes every finished decode over into the cache.
  void PollPictures();

  const AdPictureCache& cache() const { return cache_; }

 private:
  struct Parsed {
    AdInventory inventory;
    std::string error;
    std::vector<std::string> warnings;
  };
  // A picture read and checked on the worker: its encoded bytes (in the game, or held here) and
  // the size it is kept at. It is decoded again when first drawn, so a picture waiting to be
  // shown holds its encoded bytes, not its pixels.
  struct Decoded {
    std::shared_ptr<const std::string> held;  // a file's or a download's bytes
    std::string_view bytes;                   // into `held` or the game's own data
    AdPictureSize size;
    std::string error;
  };
  struct PictureJob {
    std::string name;  // the creative's id, for the texture and log lines
    AdCreativeBox box;
    bool local = true;         // built-in or folder picture (waited for when asked)
    bool downloading = false;  // a server picture's download is running, before its decode
    bool finished = false;     // cached, or failed with `error`
    HttpRequest request;
    std::future<Decoded> decoding;
    std::string error;
  };

  static Decoded Check(std::shared_ptr<const std::string> held, std::string_view bytes, const AdCreativeBox& box);
  void FinishInventory(Parsed parsed);
  void ParseOnWorker(std::string text);
  static std::string PictureKey(const AdCreative& c, const AdCreativeBox& box);
  void StartPicture(PictureJob& job, const AdCreative& c, const AdCreativeBox& box);
  // Moves one job on; true when it has finished (its picture cached or its error set).
  bool StepPicture(const std::string& key, PictureJob& job, bool wait);

  std::string source_;
  State state_ = State::Idle;
  std::string error_;
  AdInventory inventory_;
  HttpRequest inventoryRequest_;
  std::future<Parsed> parsing_;
  double retryPause_ = 0.0;  // the pause after the last failure, 0 after a success
  double retryAt_ = 0.0;

  AdPictureCache cache_;
  std::map<std::string, PictureJob> jobs_;  // by picture key
};

}  // namespace flycar
