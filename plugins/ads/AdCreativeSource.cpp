/*
 * Supplies ad creatives and their pictures without blocking the caller unless asked to.
 * StartInventory begins a read, PollInventory takes its result over, and RetryIfDue starts again
 * after a failure. Pictures run as jobs in jobs_: RequestPicture or Picture starts one,
 * PollPictures or Picture moves it on, and its texture ends up in cache_. Worker jobs capture
 * values only and hand results back through futures, so the members are touched just by the thread
 * that calls this class. A server source puts a download before the worker step.
 */
#include "plugins/ads/AdCreativeSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "engine/FileRead.h"
#include "engine/Log.h"
#include "engine/render/Texture.h"
#include "plugins/ads/AdPicture.h"
#include "plugins/ads/AdWorker.h"
#include "plugins/ads/EmbeddedAdContent.h"

namespace flycar {
namespace {

bool IsWebAddress(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

// A future that was never posted, or whose result get() already took, is not valid and counts as
// unfinished; waiting on it would be undefined.
template <class T>
bool Finished(std::future<T>& f, bool wait) {
  if (!f.valid()) return false;
  if (wait) f.wait();
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// Decodes the bytes once to check them and learn the size the picture is kept at; the pixels go.
AdCreativeSource::Decoded AdCreativeSource::Check(std::shared_ptr<const std::string> held, std::string_view bytes,
                                                  const AdCreativeBox& box) {
  Decoded d{std::move(held), bytes, {}, {}};
  std::unique_ptr<RgbaCanvas> picture = DecodeAdPicture(bytes, box, d.error);
  // The size is that of the picture as decoded for the box, and the pixels are freed on return. An
  // empty picture without a decoder message still gets an error, because StepPicture takes an
  // empty error as success.
  if (picture && picture->width() > 0 && picture->height() > 0) d.size = {picture->width(), picture->height()};
  else if (d.error.empty()) d.error = "the picture is empty";
  return d;
}

AdCreativeSource::AdCreativeSource() = default;
AdCreativeSource::~AdCreativeSource() = default;

void AdCreativeSource::SetSource(std::string source) { source_ = std::move(source); }

bool AdCreativeSource::IsServer() const { return IsWebAddress(source_); }

std::string AdCreativeSource::Name() const {
  if (source_.empty()) return "the built-in creatives";
  if (IsServer()) return "the ad server " + source_;
  return "the folder " + source_;
}

// --- inventory -------------------------------------------------------------------------------

void AdCreativeSource::ParseOnWorker(std::string text) {
  parsing_ = AdWorker::Shared().Post([text = std::move(text)] {
    Parsed p;
    AdInventory::Parse(text, p.inventory, p.error, p.warnings);
    return p;
  });
}

void AdCreativeSource::StartInventory(double clock) {
  state_ = State::Loading;
  error_.clear();
  // While loading, retryAt_ holds the start time, which FinishInventory reads back to count the
  // pause from.
  retryAt_ = clock;
  Log::Info("ads: reading the inventory of {}", Name());
  if (IsServer()) {
    HttpOptions options;
    options.maxBodyBytes = AdInventory::kMaxDocumentBytes;
    // parsing_ stays invalid during the download; PollInventory tells the two stages of a server
    // read apart by that.
    inventoryRequest_ = Http::Get(source_ + "/inventory.json", options);
    return;
  }
  if (source_.empty()) {
    const EmbeddedFile* f = FindEmbeddedAdFile("inventory.json");
    const std::string_view bytes = f ? f->bytes : std::string_view();
    parsing_ = AdWorker::Shared().Post([bytes, found = f != nullptr] {
      Parsed p;
      if (found) AdInventory::Parse(bytes, p.inventory, p.error, p.warnings);
      else p.error = "the game carries no inventory.json";
      return p;
    });
    return;
  }
  const auto file = std::filesystem::path(source_) / "inventory.json";
  parsing_ = AdWorker::Shared().Post([file] {
    Parsed p;
    if (auto text = ReadRegularFile(file, AdInventory::kMaxDocumentBytes, p.error))
      AdInventory::Parse(*text, p.inventory, p.error, p.warnings);
    return p;
  });
}

void AdCreativeSource::RetryIfDue(double clock) {
  if (state_ == State::Failed && clock >= retryAt_) StartInventory(clock);
}

double AdCreativeSource::RetryIn(double clock) const {
  return state_ == State::Failed ? std::max(0.0, retryAt_ - clock) : 0.0;
}

bool AdCreativeSource::PollInventory(bool wait) {
  if (state_ != State::Loading) return false;
  // Download stage: nothing here waits, even with wait set. Once the text has arrived it goes to
  // the worker, and the same call goes on to check that parse.
  if (IsServer() && !parsing_.valid()) {
    Http::PollThisFrame();
    if (!inventoryRequest_.isDone()) return false;
    std::string error = inventoryRequest_.error();
    std::string text = error.empty() ? inventoryRequest_.text() : std::string();
    inventoryRequest_.Dispose();
    if (!error.empty()) {
      FinishInventory(Parsed{AdInventory{}, std::move(error), {}});
      return true;
    }
    ParseOnWorker(std::move(text));
  }
  if (!Finished(parsing_, wait)) return false;
  FinishInventory(parsing_.get());
  return true;
}

void AdCreativeSource::FinishInventory(Parsed parsed) {
  for (const auto& w : parsed.warnings) Log::Warning("ads: inventory of {}: {}", Name(), w);
  const double started = retryAt_;
  if (!parsed.error.empty()) {
    state_ = State::Failed;
    error_ = std::move(parsed.error);
    // The pause runs 60, 120, 240 s and so on to 1920, then 3600 instead of 3840. It counts from
    // the start of the read: one begun at 100 that fails for the first time at 120 is due again at
    // 160.
    retryPause_ = retryPause_ == 0.0 ? kFirstRetryPause : std::min(retryPause_ * 2.0, kLongestRetryPause);
    retryAt_ = started + retryPause_;
    Log::Warning("ads: the ad source {} could not be read: {}; it is read again in {} s", Name(), error_,
                 static_cast<int>(retryPause_));
    return;
  }
  state_ = State::Ready;
  retryPause_ = 0.0;
  inventory_ = std::move(parsed.inventory);
  // Pending jobs belong to the replaced inventory, so they are dropped; cached pictures stay, as
  // their keys name the picture and box. A failed read returns earlier and keeps both the old
  // inventory and its jobs.
  jobs_.clear();
  Log::Info("ads: {} creatives from {} ({} banners, {} interstitials, {} videos)", inventory_.creatives.size(), Name(),
            inventory_.Count(AdFormat::Banner), inventory_.Count(AdFormat::Interstitial),
            inventory_.Count(AdFormat::Rewarded));
}

// --- pictures --------------------------------------------------------------------------------

std::string AdCreativeSource::PictureKey(const AdCreative& c, const AdCreativeBox& box) {
  // The box is part of the key because the picture is decoded for it: ad.png for a 320 x 50 box
  // without keepAspect gives ad.png@320x50s. Creatives that share a picture and box share one job
  // and one texture.
  return c.picture + "@" + std::to_string(box.width) + "x" + std::to_string(box.height) + (box.keepAspect ? "k" : "s");
}

void AdCreativeSource::StartPicture(PictureJob& job, const AdCreative& c, const AdCreativeBox& box) {
  job.name = c.id;
  // A picture given by web address is downloaded even when the inventory came from a folder or the
  // game; a plain name from a server inventory is fetched from beside inventory.json.
  if (IsWebAddress(c.picture) || IsServer()) {
    job.local = false;
    job.downloading = true;
    job.request = Http::Get(AdInventory::IsPlainFileName(c.picture) ? source_ + "/" + c.picture : c.picture);
    return;
  }
  job.local = true;
  if (source_.empty()) {
    const EmbeddedFile* f = FindEmbeddedAdFile(c.picture);
    const std::string_view bytes = f ? f->bytes : std::string_view();
    job.decoding = AdWorker::Shared().Post([bytes, box, name = c.picture, found = f != nullptr] {
      if (!found) return Decoded{nullptr, {}, {}, "the game carries no picture " + name};
      return Check(nullptr, bytes, box);
    });
    return;
  }
  const auto file = std::filesystem::path(source_) / c.picture;
  job.decoding = AdWorker::Shared().Post([file, box] {
    std::string error;
    auto bytes = ReadRegularFile(file, kMaxPictureFileBytes, error);
    if (!bytes) return Decoded{nullptr, {}, {}, std::move(error)};
    // The string lives on the heap behind the shared pointer, so the view into it stays valid
    // while Decoded is moved through the future.
    auto held = std::make_shared<const std::string>(std::move(*bytes));
    return Check(held, *held, box);
  });
}

bool AdCreativeSource::StepPicture(const std::string& key, PictureJob& job, bool wait) {
  if (job.finished) return true;
  auto fail = [&job](std::string error) {
    job.finished = true;
    job.error = std::move(error);
    return true;
  };
  if (job.downloading) {
    Http::PollThisFrame();
    if (!job.request.isDone()) return false;
    job.downloading = false;
    if (!job.request.error().empty()) {
      std::string error = job.request.error();
      job.request.Dispose();
      return fail(std::move(error));
    }
    std::string body = job.request.text();
    job.request.Dispose();
    const AdCreativeBox box = job.box;
    job.decoding = AdWorker::Shared().Post([held = std::make_shared<const std::string>(std::move(body)), box] {
      return Check(held, *held, box);
    });
  }
  // Only local pictures are waited for; one that was downloaded is just polled, even in its decode
  // stage, so a call with wait can still yield Loading.
  if (!Finished(job.decoding, wait && job.local)) return false;
  Decoded d = job.decoding.get();
  if (!d.error.empty()) return fail(d.error);
  const AdCreativeBox box = job.box;
  // Decoded again when first drawn (on a worker once the ad starts showing): the same bytes
  // decode to the same picture. Drawn at the size of its box, so with no smaller levels.
  auto texture = Texture::Painted(
      d.size.width, d.size.height,
      [held = d.held, bytes = d.bytes, box] {
        // The captured held keeps the bytes alive for as long as the texture keeps this function,
        // since bytes is only a view. For a built-in picture held is null and the view points into
        // the game's own data.
        std::string error;
        std::unique_ptr<RgbaCanvas> picture = DecodeAdPicture(bytes, box, error);
        return picture ? std::move(*picture).TakePixels() : std::vector<std::uint8_t>{};
      },
      job.name);
  if (!texture) return fail("the picture is empty");
  texture->SetSingleLevel();
  if (!cache_.Insert(key, texture))
    return fail("the ad pictures in use fill the " + std::to_string(cache_.budget() >> 20) +
                " MiB kept for ad pictures");
  Log::Debug("ads: the picture of {} is kept at {} x {}; ad pictures now {} KiB of {} KiB", job.name, texture->width(),
             texture->height(), cache_.bytes() >> 10, cache_.budget() >> 10);
  job.finished = true;
  return true;
}

void AdCreativeSource::RequestPicture(int creative, const AdCreativeBox& box) {
  const AdCreative& c = inventory_.creatives.at(static_cast<std::size_t>(creative));
  const std::string key = PictureKey(c, box);
  // A failed job stays in jobs_ until Picture collects its error, so repeated requests do not
  // retry it meanwhile.
  if (jobs_.contains(key) || cache_.Contains(key)) return;
  PictureJob& job = jobs_[key];
  job.box = box;
  StartPicture(job, c, box);
}

AdCreativeSource::PictureState AdCreativeSource::Picture(int creative, const AdCreativeBox& box, bool wait,
                                                         std::shared_ptr<const Texture>& picture, std::string& error) {
  const AdCreative& c = inventory_.creatives.at(static_cast<std::size_t>(creative));
  const std::string key = PictureKey(c, box);
  auto it = jobs_.find(key);
  if (it == jobs_.end()) {
    if ((picture = cache_.Find(key))) return PictureState::Done;
    it = jobs_.try_emplace(key).first;
    it->second.box = box;
    StartPicture(it->second, c, box);
  }
  if (!StepPicture(key, it->second, wait)) return PictureState::Loading;
  error = it->second.error;
  // The job goes once its outcome is taken, so an error is reported once and the next call starts
  // a fresh load. The error is copied out first because it is erased with the job.
  jobs_.erase(it);
  if (!error.empty()) {
    Log::Warning("ads: the picture of {} could not be loaded: {}", c.id, error);
    return PictureState::Failed;
  }
  if ((picture = cache_.Find(key))) return PictureState::Done;
  return Picture(creative, box, wait, picture, error);  // pushed out by a later picture: decoded again
}

void AdCreativeSource::PollPictures() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    // A cached picture needs its job no more; a failure waits for its load to hear of it.
    if (StepPicture(it->first, it->second, false) && it->second.error.empty()) it = jobs_.erase(it);
    else ++it;
  }
}

}  // namespace flycar
