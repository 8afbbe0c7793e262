/*
 * Runs the ads of a world: the static Ads calls forward to an AdsSystem, which holds all the
 * state. Calls that act create that system on demand, while the yes-or-no queries about ads only
 * look for it. In a frame, BeginFrame delivers the queued notifications, and Animate advances the
 * clock, polls the creative source, steps the loads and runs the full-screen overlay. A
 * full-screen ad's Slot goes from Loading to Ready to Showing, while a banner is built as soon as
 * its slot is ready. Init has to succeed before anything can load.
 */
#include "plugins/ads/Ads.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/System.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Ui.h"
#include "plugins/ads/AdCreativeSource.h"
#include "plugins/ads/AdInventory.h"
#include "plugins/ads/AdOverlayView.h"

namespace flycar {

// An event added to AdEvents has to be added to this sum as well, or its handlers go uncounted.
std::size_t AdEvents::SubscriptionCount() const {
  return BannerAdLoadedEvent.size() + BannerAdLoadFailedEvent.size() + BannerAdClickedEvent.size() +
         BannerAdScreenPresentedEvent.size() + BannerAdScreenDismissedEvent.size() +
         BannerAdLeftApplicationEvent.size() + InterstitialAdReadyEvent.size() +
         InterstitialAdLoadFailedEvent.size() + InterstitialAdShowSucceededEvent.size() +
         InterstitialAdShowFailedEvent.size() + InterstitialAdClickedEvent.size() + InterstitialAdOpenedEvent.size() +
         InterstitialAdClosedEvent.size() + InterstitialAdReadyDemandOnlyEvent.size() +
         InterstitialAdLoadFailedDemandOnlyEvent.size() + InterstitialAdShowFailedDemandOnlyEvent.size() +
         InterstitialAdClickedDemandOnlyEvent.size() + InterstitialAdOpenedDemandOnlyEvent.size() +
         InterstitialAdClosedDemandOnlyEvent.size() + InterstitialAdRewardedEvent.size() +
         RewardedVideoAdOpenedEvent.size() + RewardedVideoAdClosedEvent.size() +
         RewardedVideoAvailabilityChangedEvent.size() + RewardedVideoAdStartedEvent.size() +
         RewardedVideoAdEndedEvent.size() + RewardedVideoAdRewardedEvent.size() +
         RewardedVideoAdShowFailedEvent.size() + RewardedVideoAdClickedEvent.size();
}

// Uppercase hexadecimal digits are refused too.
bool Ads::IsWellFormedKey(std::string_view key) {
  return key.size() == 8 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Ads::MaskKey(std::string_view key) {
  if (key.empty()) return "(none)";
  // A key of eight or more characters keeps its last two, so an eight-character key shows as six
  // stars and two characters. A shorter one is masked entirely, as two characters would be a large
  // part of it.
  const std::size_t shown = key.size() >= 8 ? 2 : 0;
  return std::string(key.size() - shown, '*') + std::string(key.substr(key.size() - shown));
}

namespace {

// One request slot: empty, loading (until the delay has passed and the picture is there),
// ready, or on screen.
struct Slot {
  // A failed load goes back to Empty. A banner's slot stays at Ready after its overlay is built,
  // since bannerCreative_ and bannerPicture_ take over from there.
  enum class State { Empty, Loading, Ready, Showing } state = State::Empty;
  double startedAt = 0.0;  // real time the load began
  int creative = -1;       // index in the inventory
  // Drawn when the load starts but acted on only after the delay, so a load without fill takes its
  // time like the others.
  bool filled = true;      // the fill draw of this load
  std::shared_ptr<const Texture> picture;  // once loaded: kept in use while the ad is ready or shown
};

// The full-screen ad on screen.
struct FullScreen {
  AdFormat format = AdFormat::Interstitial;
  std::string instanceId;  // demand-only interstitials
  int creative = -1;
  Ref<Node> root;
  Ref<AdOverlayView> view;
};

}  // namespace

// The SDK's state for one world, and its frame work: deliver the notifications queued in
// earlier frames (first thing in a frame), move loads on, and run the overlays on real time.
class AdsSystem : public System {
 public:
  // The running world's SDK, or null before the first call that needs one.
  static AdsSystem* Find() {
    // Without a world the answer is null, which the queries turn into false.
    World* world = World::CurrentOrNull();
    return world ? world->GetSystem<AdsSystem>() : nullptr;
  }
  // The running world's SDK, added on first use. The ad manager makes it while its scene is
  // built, so it is never added while the world runs its systems.
  static AdsSystem& Ensure() {
    World& world = World::Current();
    if (auto* s = world.GetSystem<AdsSystem>()) return *s;
    return world.AddSystem<AdsSystem>();
  }

  // Before the other systems of the frame: the queued notifications go out between frames.
  int Order() const override { return -150; }
  void BeginFrame() override { Deliver(); }
  void Animate() override { Advance(static_cast<double>(Time::unscaledDelta)); }

  AdsConfig config;
  AdEvents events;
  bool clientSideCallbacks = false;

  // --- start ---------------------------------------------------------------------------------
  void Validate() {
    // This only sets a flag: Init logs the check of the key and ReportInventory that of the
    // source, so the request has to come before Init to get both.
    validationRequested_ = true;
    Log::Info("ads: integration check requested; the report follows initialisation");
  }

  // A repeated call returns true without looking at its key and changes nothing. The first good
  // key starts reading the inventory and loading a rewarded video; banners and interstitials wait
  // until they are asked for. A malformed key starts nothing, so Init can be called again with
  // another.
  bool Init(std::string_view key) {
    if (initialised_) {
      Log::Info("ads: already initialised; the second initialisation is ignored");
      return true;
    }
    if (!Ads::IsWellFormedKey(key)) {
      Log::Error("ads: the application key {} ({} characters) is not eight lowercase hexadecimal characters; "
                 "the SDK stays off and no ads are served",
                 Ads::MaskKey(key), key.size());
      if (validationRequested_)
        Log::Info("ads: integration check: application key {}: {}", Ads::MaskKey(key),
                  key.empty() ? "missing" : "malformed");
      return false;
    }
    initialised_ = true;
    // The log line below names the source, so it has to be set by now.
    source_.SetSource(config.source);
    Log::Info("ads: initialised with application key {}; client-side reward callbacks {}; creatives from {}",
              Ads::MaskKey(key), clientSideCallbacks ? "on" : "off", SourceName());
    if (validationRequested_)
      Log::Info("ads: integration check: application key {}: present and well formed", Ads::MaskKey(key));
    StartInventory();
    StartLoad(slots_[Index(AdFormat::Rewarded)], AdFormat::Rewarded);
    return true;
  }
  bool initialised() const { return initialised_; }

  // --- banner ----------------------------------------------------------------------------------
  void LoadBanner() {
    if (!Ready("banner load", [this](AdError e) { events.BannerAdLoadFailedEvent.Raise(e); })) return;
    Slot& slot = slots_[Index(AdFormat::Banner)];
    // Unlike an interstitial request, this restarts a load in progress. The banner already built
    // stays until the new one is ready, because its creative and picture are held outside the
    // slot.
    StartLoad(slot, AdFormat::Banner);
  }
  // The wish is recorded even when no banner is loaded; a load that finishes later applies it.
  void DisplayBanner() {
    bannerWanted_ = true;
    UpdateBannerVisibility();
  }
  void HideBanner() {
    bannerWanted_ = false;
    UpdateBannerVisibility();
  }
  // Emptying the slot also ends a load in progress, without a notification. The wish to show is
  // cleared as well, so the next banner needs both LoadBanner and DisplayBanner.
  void DestroyBanner() {
    bannerWanted_ = false;
    bannerCreative_ = -1;
    bannerPicture_.reset();
    slots_[Index(AdFormat::Banner)] = Slot{};
    if (banner_) World::Current().Destroy(*banner_);
    banner_ = nullptr;
  }
  bool BannerLoaded() const { return bannerCreative_ >= 0; }
  bool BannerShowing() const { return banner_ && banner_->ActiveSelf(); }

  // --- interstitial ----------------------------------------------------------------------------
  void LoadInterstitial() {
    if (!Ready("interstitial load", [this](AdError e) { events.InterstitialAdLoadFailedEvent.Raise(e); })) return;
    Slot& slot = slots_[Index(AdFormat::Interstitial)];
    if (slot.state == Slot::State::Loading || slot.state == Slot::State::Ready) return;  // one at a time
    StartLoad(slot, AdFormat::Interstitial);
  }
  bool InterstitialReady() const { return slots_[Index(AdFormat::Interstitial)].state == Slot::State::Ready; }
  void ShowInterstitial() {
    Slot& slot = slots_[Index(AdFormat::Interstitial)];
    auto fail = [this](AdError e) { events.InterstitialAdShowFailedEvent.Raise(e); };
    if (!CanShow(slot, AdFormat::Interstitial, fail)) return;
    OpenFullScreen(slot, AdFormat::Interstitial, "");
    Post([this] { events.InterstitialAdOpenedEvent.Raise(); });
    Post([this] { events.InterstitialAdShowSucceededEvent.Raise(); });
  }

  // --- demand-only interstitials ---------------------------------------------------------------
  void LoadDemandOnly(const std::string& id) {
    if (!Ready("demand-only interstitial load",
               [this, id](AdError e) { events.InterstitialAdLoadFailedDemandOnlyEvent.Raise(id, e); }))
      return;
    Slot& slot = demandOnly_[id];
    // No notification is queued for this request: the load in progress sends its own, and an ad
    // that is ready has already sent one.
    if (slot.state == Slot::State::Loading || slot.state == Slot::State::Ready) return;
    StartLoad(slot, AdFormat::Interstitial);
  }
  bool DemandOnlyReady(const std::string& id) const {
    // A lookup with find leaves the map as it is, where operator[] would add a slot for each id
    // merely asked about.
    auto it = demandOnly_.find(id);
    return it != demandOnly_.end() && it->second.state == Slot::State::Ready;
  }
  void ShowDemandOnly(const std::string& id) {
    // An id that was never loaded gets an empty slot here, which CanShow reports as not ready.
    Slot& slot = demandOnly_[id];
    auto fail = [this, id](AdError e) { events.InterstitialAdShowFailedDemandOnlyEvent.Raise(id, e); };
    if (!CanShow(slot, AdFormat::Interstitial, fail)) return;
    OpenFullScreen(slot, AdFormat::Interstitial, id);
    Post([this, id] { events.InterstitialAdOpenedDemandOnlyEvent.Raise(id); });
  }

  // --- rewarded video --------------------------------------------------------------------------
  bool RewardedAvailable() const { return slots_[Index(AdFormat::Rewarded)].state == Slot::State::Ready; }
  void ShowRewarded() {
    Slot& slot = slots_[Index(AdFormat::Rewarded)];
    auto fail = [this](AdError e) { events.RewardedVideoAdShowFailedEvent.Raise(e); };
    if (!CanShow(slot, AdFormat::Rewarded, fail)) {
      // The slot can also be empty because the last load failed. Asking to show then starts a new
      // load at once instead of waiting for rewardedRetryAt_.
      if (slot.state == Slot::State::Empty) {  // a failed show used the video up: the next one loads
        Post([this] { events.RewardedVideoAvailabilityChangedEvent.Raise(false); });
        StartLoad(slot, AdFormat::Rewarded);
      }
      return;
    }
    OpenFullScreen(slot, AdFormat::Rewarded, "");
    // The handlers hear these in the order they are queued: opened, no longer available, started.
    Post([this] { events.RewardedVideoAdOpenedEvent.Raise(); });
    Post([this] { events.RewardedVideoAvailabilityChangedEvent.Raise(false); });
    Post([this] { events.RewardedVideoAdStartedEvent.Raise(); });
  }

  // Demand-only interstitials count as Interstitial here. The root is tested as well, because the
  // overlay's node can go away before StepFullScreen has noticed and closed the ad.
  bool Showing(AdFormat format) const { return full_ && full_->format == format && full_->root; }

 private:
  // The values 0 to 2 of AdFormat index the per-format arrays, so a new format needs
  // kAdFormatCount raised with it.
  static std::size_t Index(AdFormat f) { return static_cast<std::size_t>(f); }

  // Notifications are queued and not raised on the spot, so a handler cannot call back into the
  // SDK in the middle of a state change.
  void Post(std::function<void()> call) { queue_.push_back(std::move(call)); }

  // Delivers what was queued before this frame; what the handlers cause waits for the next one.
  void Deliver() {
    if (queue_.empty()) return;
    std::vector<std::function<void()>> now;
    // The swap comes before the calls because a handler may ask for a load or a show, which
    // appends to queue_; growing the vector being walked would invalidate the loop.
    now.swap(queue_);
    for (auto& call : now) call();
  }

  std::string SourceName() const { return source_.Name(); }

  // A request needs a started SDK; otherwise its failure notification says so.
  bool Ready(const char* what, std::function<void(AdError)> fail) {
    if (initialised_) return true;
    Log::Warning("ads: {} before a successful initialisation", what);
    AdError e{ad_errors::kNotInitialised, "the SDK is not initialised"};
    // The queued call holds its own copies of fail and e, since both locals are gone by the time
    // it runs.
    Post([fail = std::move(fail), e] { fail(e); });
    return false;
  }

  // The first reason that applies is the one reported. An ad already on screen leaves this slot
  // untouched, so a ready ad can still be shown later. A failure set in the config uses the ad up
  // by emptying the slot, which ShowRewarded relies on to start the next load.
  bool CanShow(Slot& slot, AdFormat format, const std::function<void(AdError)>& fail) {
    AdError e;
    if (full_ && full_->root) {
      e = {ad_errors::kShowFailed, "another full-screen ad is on screen"};
    } else if (slot.state != Slot::State::Ready) {
      e = {ad_errors::kNotReady, std::string("no ") + AdFormatName(format) + " ad is ready"};
    } else if (config.failShows[Index(format)]) {
      slot = Slot{};
      e = {ad_errors::kShowFailed, std::string("the ") + AdFormatName(format) + " could not be shown"};
    } else {
      return true;
    }
    Log::Info("ads: {} show failed: {}", AdFormatName(format), e.description);
    Post([fail, e] { fail(e); });
    return false;
  }

  // --- inventory --------------------------------------------------------------------------------
  void StartInventory() {
    // Taken from the config at each start, so a source changed through Configure is used from the
    // next read of the inventory on.
    source_.SetSource(config.source);
    source_.StartInventory(clock_);
  }

  // Once the inventory has been read: the integration report.
  void ReportInventory() {
    // The flag is not cleared, so a source read again after a failure is reported again.
    if (!validationRequested_) return;
    const AdInventory& inventory = source_.inventory();
    if (source_.state() == AdCreativeSource::State::Failed)
      Log::Info("ads: integration check: ad source {}: not reachable ({})", SourceName(), source_.error());
    else
      Log::Info("ads: integration check: ad source {}: reachable; creatives found: {} banners, {} interstitials, {} videos",
                SourceName(), inventory.Count(AdFormat::Banner), inventory.Count(AdFormat::Interstitial),
                inventory.Count(AdFormat::Rewarded));
  }

  // Headless runs wait for the worker's local reads once a load's delay is over, so they repeat
  // frame for frame; a window never waits (a frame would stall).
  static bool WaitForLocalWork() { return !Window::IsOpen(); }

  // Where a creative of the format is drawn on the screen now, in pixels.
  static AdCreativeBox BoxFor(AdFormat format) {
    AdCreativeBox box = AdOverlayView::CreativeBox(format, Ui::CanvasSize());
    // The box is turned from canvas units into window pixels and rounded up, so the picture does
    // not fall short of it: 320 × 50 at a scale of 1.5 gives 480 × 75. A scale below 1 counts as
    // 1.
    const float scale = std::max(1.0f, Window::IsOpen() ? Window::UiScale() : 1.0f);
    box.width = static_cast<int>(std::ceil(static_cast<float>(box.width) * scale));
    box.height = static_cast<int>(std::ceil(static_cast<float>(box.height) * scale));
    return box;
  }

  // --- loads -----------------------------------------------------------------------------------
  void StartLoad(Slot& slot, AdFormat format) {
    // A fresh Slot lets go of the creative and picture of the load before.
    slot = Slot{};
    slot.state = Slot::State::Loading;
    slot.startedAt = clock_;
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    // The draw lies from 0 up to but not including 1, so a fill of 1.0 fills each load and 0.0
    // fills none.
    slot.filled = draw(fillRandom_) < config.fill;
    // A new load is what gets a failed source read again, once its retry wait is over. Before
    // that, the load fails at its next step.
    if (source_.state() == AdCreativeSource::State::Failed && source_.RetryIn(clock_) <= 0.0) StartInventory();
    Log::Debug("ads: {} load started", AdFormatName(format));
  }

  // Takes the creatives of a format in turn, starting after the last one picked. With banners at 0
  // and 2 of three creatives, next goes 0, 1, 3 and the picks are 0, 2, 0. The result is -1 when
  // no creative has the format; an empty inventory skips the loop and so the modulo by zero.
  int NextCreative(AdFormat format) {
    const auto& creatives = source_.inventory().creatives;
    const std::size_t n = creatives.size();
    std::size_t& next = nextCreative_[Index(format)];
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (next + k) % n;
      if (creatives[i].format == format) {
        next = i + 1;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Moves one load on; true when it has finished (ready or failed, the notification queued).
  bool StepLoad(Slot& slot, AdFormat format, const std::function<void()>& ready,
                const std::function<void(AdError)>& failed) {
    // A load passes through three stages over several frames: the inventory has to be read, a
    // creative is chosen and its picture requested, and after the delay the outcome is decided.
    // False means there is nothing to report yet, and the next frame steps it again.
    if (slot.state != Slot::State::Loading) return false;
    const bool delayOver = clock_ - slot.startedAt >= config.loadDelay;
    const bool wait = delayOver && WaitForLocalWork();
    if (source_.state() == AdCreativeSource::State::Loading) {
      // While the inventory is being read, the load goes on only if a headless run with a local
      // source gets it by waiting here. A server is not waited for, even without a window.
      if (!wait || source_.IsServer() || !source_.PollInventory(true)) return false;
      ReportInventory();
    }
    auto fail = [&](int code, std::string text) {
      // The slot is emptied before the failure is queued, so a handler that asks for a new load
      // finds it free. Returning true lets each caller end with return fail(...), which marks the
      // load as finished.
      slot = Slot{};
      Log::Info("ads: {} load failed: {} ({})", AdFormatName(format), text, code);
      Post([failed, e = AdError{code, std::move(text)}] { failed(e); });
      return true;
    };
    // A failed source ends the load at once, without waiting for the delay. The remaining time is
    // rounded up, so 19.2 seconds reads as 20 s.
    if (source_.state() == AdCreativeSource::State::Failed)
      return fail(ad_errors::kLoadFailed, "the ad source could not be read: " + source_.error() + "; it is read again in " +
                                              std::to_string(static_cast<int>(std::ceil(source_.RetryIn(clock_)))) + " s");
    // Chosen once and kept in the slot, so the following frames ask for the same creative and the
    // turn moves on by one per load.
    if (slot.creative < 0) {
      slot.creative = NextCreative(format);
      if (slot.creative < 0) return fail(ad_errors::kNoFill, std::string("the inventory has no ") + AdFormatName(format));
      source_.RequestPicture(slot.creative, BoxFor(format));  // read and decoded while the delay runs
    }
    if (!delayOver) return false;
    std::string error;
    const auto picture = source_.Picture(slot.creative, BoxFor(format), wait, slot.picture, error);
    if (picture == AdCreativeSource::PictureState::Loading) return false;
    // The order settles which cause is reported: a failure set in the config first, then the fill
    // draw, then a real picture error. None of them is reported before the delay is over and the
    // picture has loaded or failed.
    if (config.failLoads[Index(format)]) return fail(ad_errors::kLoadFailed, "the ad network could not load an ad");
    if (!slot.filled) return fail(ad_errors::kNoFill, "no fill");
    if (picture == AdCreativeSource::PictureState::Failed) return fail(ad_errors::kLoadFailed, error);
    slot.state = Slot::State::Ready;
    Log::Info("ads: {} ready: {}", AdFormatName(format), Creative(slot.creative).id);
    Post(ready);
    return true;
  }

  const AdCreative& Creative(int index) const {
    return source_.inventory().creatives[static_cast<std::size_t>(index)];
  }

  void StepLoads() {
    StepLoad(slots_[Index(AdFormat::Interstitial)], AdFormat::Interstitial,
             [this] { events.InterstitialAdReadyEvent.Raise(); },
             [this](AdError e) { events.InterstitialAdLoadFailedEvent.Raise(e); });
    for (auto& [id, slot] : demandOnly_) {
      // The callbacks run in a later frame, after the loop variables are gone, so they hold a copy
      // of the id.
      const std::string instance = id;
      StepLoad(slot, AdFormat::Interstitial, [this, instance] { events.InterstitialAdReadyDemandOnlyEvent.Raise(instance); },
               [this, instance](AdError e) { events.InterstitialAdLoadFailedDemandOnlyEvent.Raise(instance, e); });
    }
    Slot& rewarded = slots_[Index(AdFormat::Rewarded)];
    // Videos report only their availability; a failed load is tried again after a while.
    StepLoad(rewarded, AdFormat::Rewarded, [this] { events.RewardedVideoAvailabilityChangedEvent.Raise(true); },
             [this](AdError) { rewardedRetryAt_ = clock_ + config.rewardedRetryDelay; });
    // The retry time is set when the queued failure callback runs, so the wait counts from that
    // frame and not from the failure itself. While a full-screen ad is open the retry is put off.
    if (rewarded.state == Slot::State::Empty && rewardedRetryAt_ > 0.0 && clock_ >= rewardedRetryAt_ && !full_) {
      rewardedRetryAt_ = 0.0;
      StartLoad(rewarded, AdFormat::Rewarded);
    }
    Slot& banner = slots_[Index(AdFormat::Banner)];
    const bool bannerDone = StepLoad(banner, AdFormat::Banner, [this] { events.BannerAdLoadedEvent.Raise(); },
                                     [this](AdError e) { events.BannerAdLoadFailedEvent.Raise(e); });
    // StepLoad returns true for a failed load as well, hence the test of the state; after a
    // failure the current banner stays.
    if (bannerDone && banner.state == Slot::State::Ready) {  // the new banner replaces the old one
      bannerCreative_ = banner.creative;
      bannerPicture_ = banner.picture;
      BuildBanner();
      // BuildBanner leaves the new overlay inactive, so the wish to show has to be applied again.
      UpdateBannerVisibility();
    }
  }

  // --- overlays --------------------------------------------------------------------------------
  void Tapped(AdFormat format, int creative) {
    const AdCreative& c = Creative(creative);
    const bool opened = Application::OpenUrl(c.click);
    if (!opened) Log::Warning("ads: the address of {} was refused; nothing is opened", c.id);
    else Log::Info("ads: {} tapped; its address opens in the browser", c.id);
    // The click is reported even when the address was refused; only the event for leaving the
    // application depends on it. A demand-only interstitial is told from a plain one by the
    // instance id of the open ad.
    if (format == AdFormat::Banner) {
      Post([this] { events.BannerAdClickedEvent.Raise(); });
      if (opened) Post([this] { events.BannerAdLeftApplicationEvent.Raise(); });
    } else if (format == AdFormat::Rewarded) {
      Post([this, p = c.reward] { events.RewardedVideoAdClickedEvent.Raise(p); });
    } else if (full_ && !full_->instanceId.empty()) {
      Post([this, id = full_->instanceId] { events.InterstitialAdClickedDemandOnlyEvent.Raise(id); });
    } else {
      Post([this] { events.InterstitialAdClickedEvent.Raise(); });
    }
  }

  void BuildBanner() {
    if (banner_) World::Current().Destroy(*banner_);
    const AdCreative& c = Creative(bannerCreative_);
    // The tap callback keeps this index, so it reports the creative the overlay was built for,
    // whatever bannerCreative_ holds later.
    const int index = bannerCreative_;
    AdOverlayContent content{AdFormat::Banner, c.id, "", c.title, bannerPicture_, 0.0};
    banner_ = AdOverlayView::BuildBanner(World::Current(), content, [this, index] { Tapped(AdFormat::Banner, index); }).node();
  }

  void UpdateBannerVisibility() {
    // Showing needs both the game's wish and a loaded banner, in whichever order they come.
    if (banner_) banner_->SetActive(bannerWanted_ && bannerCreative_ >= 0);
  }

  // Callers must have passed CanShow first: it ensures that the slot is Ready, and with that its
  // creative index is valid.
  void OpenFullScreen(Slot& slot, AdFormat format, const std::string& instanceId) {
    slot.state = Slot::State::Showing;
    const int index = slot.creative;
    const AdCreative& c = Creative(index);
    full_ = std::make_unique<FullScreen>();
    full_->format = format;
    full_->instanceId = instanceId;
    full_->creative = index;
    const bool video = format == AdFormat::Rewarded;
    Log::Info("ads: showing {} {}", video ? "rewarded video" : "interstitial", c.id);

    if (slot.picture) slot.picture->StartPainting();  // decoded while the overlay is built
    AdOverlayContent content{format, c.id, instanceId, c.title, slot.picture, c.seconds};
    AdOverlayView& view = AdOverlayView::BuildFullScreen(
        World::Current(), content, [this, format, index] { Tapped(format, index); }, [this] { CloseFullScreen(); });
    full_->root = view.node();
    full_->view = view;
    view.LayOut(config.interstitialCloseDelay);
  }

  void StepFullScreen(double dt) {
    if (!full_) return;
    if (!full_->root) {  // its node went away without a close: treat it as closed
      CloseFullScreen();
      return;
    }
    AdOverlayView& view = *full_->view;
    view.elapsed += dt;
    // The video ends in the first frame whose total reaches the length, and ended keeps this from
    // happening twice. A length of 0 ends it at the first step.
    if (full_->format == AdFormat::Rewarded && !view.ended && view.elapsed >= view.length) {
      view.ended = true;
      rewardPending_ = true;
      Log::Info("ads: rewarded video {} played to its end", view.creative);
      Post([this] { events.RewardedVideoAdEndedEvent.Raise(); });
      if (config.rewardTiming == RewardTiming::BeforeClose) QueueReward();
    }
    view.LayOut(config.interstitialCloseDelay);
  }

  void QueueReward() {
    // The pending flag limits a video to one reward. If the timing is switched to AfterClose once
    // the reward has been queued at the end, the call from CloseFullScreen finds the flag cleared
    // and stops here.
    if (!rewardPending_ || !full_) return;
    rewardPending_ = false;
    // Copied, since full_ may be gone when the notification is delivered.
    const AdPlacement reward = Creative(full_->creative).reward;
    Post([this, reward] { events.RewardedVideoAdRewardedEvent.Raise(reward); });
  }

  void CloseFullScreen() {
    if (!full_) return;
    // The format and id are copied because full_ is reset before the last step, which still needs
    // them to find the slot.
    const AdFormat format = full_->format;
    const std::string id = full_->instanceId;
    if (format == AdFormat::Rewarded) {
      const bool ended = full_->view && full_->view->ended;
      Log::Info("ads: rewarded video closed {}", ended ? "after its end" : "early, without a reward");
      Post([this] { events.RewardedVideoAdClosedEvent.Raise(); });
      // Queued after the closed event, so handlers hear of the close first. It also has to come
      // before full_ is reset, as QueueReward reads the creative from it.
      if (ended && config.rewardTiming == RewardTiming::AfterClose) QueueReward();
      rewardPending_ = false;
    } else if (!id.empty()) {
      Post([this, id] { events.InterstitialAdClosedDemandOnlyEvent.Raise(id); });
    } else {
      Post([this] { events.InterstitialAdClosedEvent.Raise(); });
    }
    if (full_->root) World::Current().Destroy(*full_->root);
    full_.reset();
    // An interstitial's slot goes back to Empty and waits for the game to ask for a load.
    if (format == AdFormat::Rewarded) {
      StartLoad(slots_[Index(AdFormat::Rewarded)], AdFormat::Rewarded);  // the next video loads by itself
    } else if (!id.empty()) {
      demandOnly_[id] = Slot{};
    } else {
      slots_[Index(AdFormat::Interstitial)] = Slot{};
    }
  }

  // The clock runs even before Init. The inventory and the pictures are polled ahead of the loads,
  // so whatever has arrived can be used in the same frame.
  void Advance(double dt) {
    clock_ += dt;
    if (!initialised_) return;
    if (source_.PollInventory(false)) ReportInventory();
    source_.PollPictures();
    StepLoads();
    StepFullScreen(dt);
  }

  bool initialised_ = false;
  bool validationRequested_ = false;
  double clock_ = 0.0;  // real seconds since the SDK's world began
  std::vector<std::function<void()>> queue_;

  AdCreativeSource source_;
  // For each format, the index at which NextCreative resumes its search.
  std::array<std::size_t, kAdFormatCount> nextCreative_{};
  std::mt19937 fillRandom_{1};

  std::array<Slot, kAdFormatCount> slots_{};
  // Entries are added but not erased, and a std::map keeps references valid as it grows, so a
  // Slot& taken from it stays good.
  std::map<std::string, Slot> demandOnly_;
  // The clock_ value at which a failed video load is tried again; 0 when no retry is planned.
  double rewardedRetryAt_ = 0.0;
  bool rewardPending_ = false;

  bool bannerWanted_ = false;
  int bannerCreative_ = -1;
  std::shared_ptr<const Texture> bannerPicture_;  // the banner's picture, in use while it is loaded
  Ref<Node> banner_;
  std::unique_ptr<FullScreen> full_;

 public:
  void Reseed() { fillRandom_.seed(config.fillSeed); }
};

// Reseeding restarts the fill draws, so equal settings give an equal sequence. Loads in progress
// feel the change too, as StepLoad reads the delay and the failure switches at each step, while
// their fill draw stands.
void Ads::Configure(const AdsConfig& config) {
  AdsSystem& s = AdsSystem::Ensure();
  s.config = config;
  s.Reseed();
}
// The reference points into the current world's system, so it must not be kept beyond that world.
const AdsConfig& Ads::Config() { return AdsSystem::Ensure().config; }
void Ads::SetClientSideCallbacks(bool on) { AdsSystem::Ensure().clientSideCallbacks = on; }
void Ads::ValidateIntegration() { AdsSystem::Ensure().Validate(); }
bool Ads::Init(std::string_view appKey) { return AdsSystem::Ensure().Init(appKey); }
bool Ads::IsInitialised() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->initialised();
}
void Ads::LoadBanner(BannerSize, BannerPosition) { AdsSystem::Ensure().LoadBanner(); }
void Ads::DisplayBanner() { AdsSystem::Ensure().DisplayBanner(); }
void Ads::HideBanner() { AdsSystem::Ensure().HideBanner(); }
void Ads::DestroyBanner() { AdsSystem::Ensure().DestroyBanner(); }
bool Ads::IsBannerLoaded() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->BannerLoaded();
}
bool Ads::IsBannerShowing() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->BannerShowing();
}
bool Ads::IsInterstitialReady() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->InterstitialReady();
}
void Ads::LoadInterstitial() { AdsSystem::Ensure().LoadInterstitial(); }
void Ads::ShowInterstitial() { AdsSystem::Ensure().ShowInterstitial(); }
bool Ads::IsInterstitialShowing() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->Showing(AdFormat::Interstitial);
}
bool Ads::IsRewardedVideoAvailable() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->RewardedAvailable();
}
void Ads::ShowRewardedVideo() { AdsSystem::Ensure().ShowRewarded(); }
bool Ads::IsRewardedVideoShowing() {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->Showing(AdFormat::Rewarded);
}
void Ads::LoadISDemandOnlyInterstitial(const std::string& id) { AdsSystem::Ensure().LoadDemandOnly(id); }
bool Ads::IsISDemandOnlyInterstitialReady(const std::string& id) {
  const AdsSystem* s = AdsSystem::Find();
  return s && s->DemandOnlyReady(id);
}
void Ads::ShowISDemandOnlyInterstitial(const std::string& id) { AdsSystem::Ensure().ShowDemandOnly(id); }
// The events belong to the current world's system. A new world starts with its own, so handlers
// have to subscribe again there.
AdEvents& Ads::Events() { return AdsSystem::Ensure().events; }

}  // namespace flycar
