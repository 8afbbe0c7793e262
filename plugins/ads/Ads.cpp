#include "plugins/ads/Ads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "engine/Application.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/System.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "plugins/ads/AdInventory.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/EmbeddedAdContent.h"

namespace flycar {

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

bool Ads::IsWellFormedKey(std::string_view key) {
  return key.size() == 8 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Ads::MaskKey(std::string_view key) {
  if (key.empty()) return "(none)";
  const std::size_t shown = key.size() >= 8 ? 2 : 0;
  return std::string(key.size() - shown, '*') + std::string(key.substr(key.size() - shown));
}

namespace {

constexpr int kBannerOrder = 900;       // the banner canvas, over every scene's interface
constexpr int kFullScreenOrder = 1000;  // full-screen ads, over the banner too
constexpr glm::vec2 kBannerSize{320.0f, 50.0f};

// A picture of the inventory on its way: read and decoded off the main thread, or downloaded.
struct PictureLoad {
  enum class State { Idle, Loading, Done, Failed } state = State::Idle;
  std::future<std::pair<PicturePtr, std::string>> decoding;  // built-in or folder pictures
  HttpRequest request;                                       // server pictures
  bool http = false;
  std::shared_ptr<Texture> texture;
  std::string error;
};

// One request slot: empty, loading (until the delay has passed and the picture is there),
// ready, or on screen.
struct Slot {
  enum class State { Empty, Loading, Ready, Showing } state = State::Empty;
  double startedAt = 0.0;  // real time the load began
  int creative = -1;       // index in the inventory
  bool filled = true;      // the fill draw of this load
};

// The full-screen ad on screen.
struct FullScreen {
  AdFormat format = AdFormat::Interstitial;
  std::string instanceId;  // demand-only interstitials
  int creative = -1;
  Ref<Node> root;
  Ref<AdOverlayView> view;
  Ref<Node> creativeNode, close, closeTimer, progressFill;
  Ref<Label> countdown;
};

Node& Element(Node& parent, std::string name) {
  Node& n = parent.CreateChild(std::move(name));
  n.AddComponent<UiRect>();
  return n;
}

Label& AddText(Node& n, std::string text, float size, TextAlign align = TextAlign::Center) {
  auto& label = n.AddComponent<Label>(std::move(text), size);
  label.bold = true;
  label.alignment = align;
  label.outlineWidth = 2.0f;
  label.outlineColor = glm::vec4(0.0f, 0.0f, 0.0f, 0.85f);
  return label;
}

// The "Ad" mark every creative carries.
void AddBadge(Node& parent, glm::vec2 anchor, glm::vec2 offset, float size) {
  Node& badge = Element(parent, "AdBadge");
  badge.GetComponent<UiRect>()->Place(anchor, offset, {size * 1.6f, size});
  auto& panel = badge.AddComponent<Panel>(glm::vec4(0.98f, 0.78f, 0.12f, 1.0f));
  panel.cornerRadius = 4.0f;
  panel.raycastTarget = false;
  Node& text = Element(badge, "AdBadgeText");
  text.GetComponent<UiRect>()->Stretch();
  auto& label = text.AddComponent<Label>("Ad", size * 0.7f);
  label.bold = true;
  label.color = glm::vec4(0.1f, 0.1f, 0.1f, 1.0f);
}

}  // namespace

// The SDK's state for one world, and its frame work: deliver the notifications queued in
// earlier frames (first thing in a frame), move loads on, and run the overlays on real time.
class AdsSystem : public System {
 public:
  // The running world's SDK, or null before the first call that needs one.
  static AdsSystem* Find() {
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
    validationRequested_ = true;
    Log::Info("ads: integration check requested; the report follows initialisation");
  }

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
    StartLoad(slot, AdFormat::Banner);
  }
  void DisplayBanner() {
    bannerWanted_ = true;
    UpdateBannerVisibility();
  }
  void HideBanner() {
    bannerWanted_ = false;
    UpdateBannerVisibility();
  }
  void DestroyBanner() {
    bannerWanted_ = false;
    bannerCreative_ = -1;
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
    if (slot.state == Slot::State::Loading || slot.state == Slot::State::Ready) return;
    StartLoad(slot, AdFormat::Interstitial);
  }
  bool DemandOnlyReady(const std::string& id) const {
    auto it = demandOnly_.find(id);
    return it != demandOnly_.end() && it->second.state == Slot::State::Ready;
  }
  void ShowDemandOnly(const std::string& id) {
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
      if (slot.state == Slot::State::Empty) {  // a failed show used the video up: the next one loads
        Post([this] { events.RewardedVideoAvailabilityChangedEvent.Raise(false); });
        StartLoad(slot, AdFormat::Rewarded);
      }
      return;
    }
    OpenFullScreen(slot, AdFormat::Rewarded, "");
    Post([this] { events.RewardedVideoAdOpenedEvent.Raise(); });
    Post([this] { events.RewardedVideoAvailabilityChangedEvent.Raise(false); });
    Post([this] { events.RewardedVideoAdStartedEvent.Raise(); });
  }

  bool Showing(AdFormat format) const { return full_ && full_->format == format && full_->root; }

 private:
  static std::size_t Index(AdFormat f) { return static_cast<std::size_t>(f); }

  void Post(std::function<void()> call) { queue_.push_back(std::move(call)); }

  // Delivers what was queued before this frame; what the handlers cause waits for the next one.
  void Deliver() {
    if (queue_.empty()) return;
    std::vector<std::function<void()>> now;
    now.swap(queue_);
    for (auto& call : now) call();
  }

  std::string SourceName() const {
    if (config.source.empty()) return "the built-in creatives";
    if (IsServer()) return "the ad server " + config.source;
    return "the folder " + config.source;
  }
  bool IsServer() const { return config.source.starts_with("http://") || config.source.starts_with("https://"); }

  // A request needs a started SDK; otherwise its failure notification says so.
  bool Ready(const char* what, std::function<void(AdError)> fail) {
    if (initialised_) return true;
    Log::Warning("ads: {} before a successful initialisation", what);
    AdError e{ad_errors::kNotInitialised, "the SDK is not initialised"};
    Post([fail = std::move(fail), e] { fail(e); });
    return false;
  }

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

  // --- inventory and pictures ------------------------------------------------------------------
  enum class Source { Idle, Loading, Ready, Failed };

  void StartInventory() {
    sourceState_ = Source::Loading;
    sourceError_.clear();
    if (IsServer()) {
      inventoryRequest_ = Http::Get(config.source + "/inventory.json");
      return;
    }
    std::string text, error;
    if (config.source.empty()) {
      if (const EmbeddedFile* f = FindEmbeddedAdFile("inventory.json")) text = std::string(f->bytes);
      else error = "the game carries no inventory.json";
    } else {
      std::ifstream in(std::filesystem::path(config.source) / "inventory.json", std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      if (!in) error = "cannot read " + (std::filesystem::path(config.source) / "inventory.json").string();
      text = s.str();
    }
    FinishInventory(text, error);
  }

  void FinishInventory(const std::string& text, std::string error) {
    AdInventory parsed;
    std::vector<std::string> warnings;
    if (error.empty()) AdInventory::Parse(text, parsed, error, warnings);
    for (const auto& w : warnings) Log::Warning("ads: inventory of {}: {}", SourceName(), w);
    if (!error.empty()) {
      sourceState_ = Source::Failed;
      sourceError_ = error;
      Log::Warning("ads: the ad source {} could not be read: {}", SourceName(), error);
      if (validationRequested_) Log::Info("ads: integration check: ad source {}: not reachable ({})", SourceName(), error);
      return;
    }
    inventory_ = std::move(parsed);
    pictures_.clear();
    pictures_.resize(inventory_.creatives.size());
    sourceState_ = Source::Ready;
    Log::Info("ads: {} creatives from {} ({} banners, {} interstitials, {} videos)", inventory_.creatives.size(),
              SourceName(), inventory_.Count(AdFormat::Banner), inventory_.Count(AdFormat::Interstitial),
              inventory_.Count(AdFormat::Rewarded));
    if (validationRequested_)
      Log::Info("ads: integration check: ad source {}: reachable; creatives found: {} banners, {} interstitials, {} videos",
                SourceName(), inventory_.Count(AdFormat::Banner), inventory_.Count(AdFormat::Interstitial),
                inventory_.Count(AdFormat::Rewarded));
  }

  void PollInventory() {
    if (sourceState_ != Source::Loading || !IsServer()) return;
    Http::PollThisFrame();
    if (!inventoryRequest_.isDone()) return;
    const std::string text = inventoryRequest_.text();
    std::string error = inventoryRequest_.error();
    inventoryRequest_.Dispose();
    FinishInventory(text, error);
  }

  void StartPicture(int index) {
    PictureLoad& p = pictures_[static_cast<std::size_t>(index)];
    if (p.state == PictureLoad::State::Loading || p.state == PictureLoad::State::Done) return;
    const AdCreative& c = inventory_.creatives[static_cast<std::size_t>(index)];
    p = PictureLoad{};
    p.state = PictureLoad::State::Loading;
    if (c.picture.starts_with("http://") || c.picture.starts_with("https://") || IsServer()) {
      p.http = true;
      p.request = Http::GetTexture(AdInventory::IsPlainFileName(c.picture) ? config.source + "/" + c.picture : c.picture);
      return;
    }
    if (config.source.empty()) {
      const EmbeddedFile* f = FindEmbeddedAdFile(c.picture);
      const std::string_view bytes = f ? f->bytes : std::string_view();
      const std::string name = c.picture;
      p.decoding = std::async(std::launch::async, [bytes, name, found = f != nullptr] {
        std::string error;
        PicturePtr picture = found ? DecodePngOrJpeg(bytes, error) : nullptr;
        if (!found) error = "the game carries no picture " + name;
        return std::make_pair(picture, error);
      });
      return;
    }
    const auto file = std::filesystem::path(config.source) / c.picture;
    p.decoding = std::async(std::launch::async, [file] {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      std::string error;
      PicturePtr picture = in ? DecodePngOrJpeg(s.str(), error) : nullptr;
      if (!in) error = "cannot read " + file.string();
      return std::make_pair(picture, error);
    });
  }

  void PollPictures() {
    for (std::size_t i = 0; i < pictures_.size(); ++i) PollPicture(i, false);
  }

  // Takes a finished picture over. `wait`: a built-in or folder picture still decoding when its
  // load's delay is over is waited for, so headless runs stay the same frame for frame.
  void PollPicture(std::size_t i, bool wait) {
    PictureLoad& p = pictures_[i];
    if (p.state != PictureLoad::State::Loading) return;
    {
      PicturePtr picture;
      if (p.http) {
        Http::PollThisFrame();
        if (!p.request.isDone()) return;
        picture = p.request.texture();
        p.error = p.request.error();
        p.request.Dispose();
      } else {
        if (!wait && p.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        auto [decoded, error] = p.decoding.get();
        picture = decoded;
        p.error = error;
      }
      if (picture && p.error.empty()) p.texture = Texture::FromPicture(*picture, inventory_.creatives[i].id);
      if (p.texture) {
        p.state = PictureLoad::State::Done;
      } else {
        p.state = PictureLoad::State::Failed;
        if (p.error.empty()) p.error = "the picture is empty";
        Log::Warning("ads: the picture of {} could not be loaded: {}", inventory_.creatives[i].id, p.error);
      }
    }
  }

  // --- loads -----------------------------------------------------------------------------------
  void StartLoad(Slot& slot, AdFormat format) {
    slot = Slot{};
    slot.state = Slot::State::Loading;
    slot.startedAt = clock_;
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    slot.filled = draw(fillRandom_) < config.fill;
    if (sourceState_ == Source::Failed) StartInventory();  // the source is tried again
    Log::Debug("ads: {} load started", AdFormatName(format));
  }

  int NextCreative(AdFormat format) {
    const std::size_t n = inventory_.creatives.size();
    std::size_t& next = nextCreative_[Index(format)];
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (next + k) % n;
      if (inventory_.creatives[i].format == format) {
        next = i + 1;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Moves one load on; true when it has finished (ready or failed, the notification queued).
  bool StepLoad(Slot& slot, AdFormat format, const std::function<void()>& ready,
                const std::function<void(AdError)>& failed) {
    if (slot.state != Slot::State::Loading || sourceState_ == Source::Loading) return false;
    auto fail = [&](int code, std::string text) {
      slot = Slot{};
      Log::Info("ads: {} load failed: {} ({})", AdFormatName(format), text, code);
      Post([failed, e = AdError{code, std::move(text)}] { failed(e); });
      return true;
    };
    if (sourceState_ == Source::Failed) return fail(ad_errors::kLoadFailed, "the ad source could not be read: " + sourceError_);
    if (slot.creative < 0) {
      slot.creative = NextCreative(format);
      if (slot.creative < 0) return fail(ad_errors::kNoFill, std::string("the inventory has no ") + AdFormatName(format));
      StartPicture(slot.creative);
    }
    if (clock_ - slot.startedAt < config.loadDelay) return false;
    PollPicture(static_cast<std::size_t>(slot.creative), true);
    const PictureLoad& picture = pictures_[static_cast<std::size_t>(slot.creative)];
    if (picture.state == PictureLoad::State::Loading) return false;
    if (config.failLoads[Index(format)]) return fail(ad_errors::kLoadFailed, "the ad network could not load an ad");
    if (!slot.filled) return fail(ad_errors::kNoFill, "no fill");
    if (picture.state != PictureLoad::State::Done) return fail(ad_errors::kLoadFailed, picture.error);
    slot.state = Slot::State::Ready;
    Log::Info("ads: {} ready: {}", AdFormatName(format), inventory_.creatives[static_cast<std::size_t>(slot.creative)].id);
    Post(ready);
    return true;
  }

  void StepLoads() {
    StepLoad(slots_[Index(AdFormat::Interstitial)], AdFormat::Interstitial,
             [this] { events.InterstitialAdReadyEvent.Raise(); },
             [this](AdError e) { events.InterstitialAdLoadFailedEvent.Raise(e); });
    for (auto& [id, slot] : demandOnly_) {
      const std::string instance = id;
      StepLoad(slot, AdFormat::Interstitial, [this, instance] { events.InterstitialAdReadyDemandOnlyEvent.Raise(instance); },
               [this, instance](AdError e) { events.InterstitialAdLoadFailedDemandOnlyEvent.Raise(instance, e); });
    }
    Slot& rewarded = slots_[Index(AdFormat::Rewarded)];
    // Videos report only their availability; a failed load is tried again after a while.
    StepLoad(rewarded, AdFormat::Rewarded, [this] { events.RewardedVideoAvailabilityChangedEvent.Raise(true); },
             [this](AdError) { rewardedRetryAt_ = clock_ + config.rewardedRetryDelay; });
    if (rewarded.state == Slot::State::Empty && rewardedRetryAt_ > 0.0 && clock_ >= rewardedRetryAt_ && !full_) {
      rewardedRetryAt_ = 0.0;
      StartLoad(rewarded, AdFormat::Rewarded);
    }
    Slot& banner = slots_[Index(AdFormat::Banner)];
    const bool bannerDone = StepLoad(banner, AdFormat::Banner, [this] { events.BannerAdLoadedEvent.Raise(); },
                                     [this](AdError e) { events.BannerAdLoadFailedEvent.Raise(e); });
    if (bannerDone && banner.state == Slot::State::Ready) {  // the new banner replaces the old one
      bannerCreative_ = banner.creative;
      BuildBanner();
      UpdateBannerVisibility();
    }
  }

  // --- overlays --------------------------------------------------------------------------------
  void Tapped(AdFormat format, int creative) {
    const AdCreative& c = inventory_.creatives[static_cast<std::size_t>(creative)];
    const bool opened = Application::OpenUrl(c.click);
    if (!opened) Log::Warning("ads: the address of {} was refused; nothing is opened", c.id);
    else Log::Info("ads: {} tapped; its address opens in the browser", c.id);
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
    const AdCreative& c = inventory_.creatives[static_cast<std::size_t>(bannerCreative_)];
    Node& root = World::Current().CreateNode("AdBanner");
    World::Current().KeepAcrossScenes(root);
    auto& rect = root.AddComponent<UiRect>();
    rect.Place({0.5f, 0.0f}, {0.0f, 0.0f}, kBannerSize);
    rect.sortingOrder = kBannerOrder;
    root.AddComponent<Panel>(glm::vec4(1.0f));
    auto& view = root.AddComponent<AdOverlayView>();
    view.format = AdFormat::Banner;
    view.creative = c.id;
    Node& picture = Element(root, "AdCreative");
    picture.GetComponent<UiRect>()->Stretch();
    picture.AddComponent<Image>(pictures_[static_cast<std::size_t>(bannerCreative_)].texture);
    const int index = bannerCreative_;
    picture.AddComponent<Button>().OnClick([this, index] { Tapped(AdFormat::Banner, index); });
    Node& title = Element(picture, "AdTitle");
    auto* titleRect = title.GetComponent<UiRect>();
    titleRect->anchorMin = {0.3f, 0.0f};
    titleRect->anchorMax = {1.0f, 1.0f};
    titleRect->sizeDelta = {-8.0f, 0.0f};
    AddText(title, c.title, 15.0f);
    AddBadge(root, {0.0f, 1.0f}, {0.0f, 0.0f}, 14.0f);
    banner_ = root;
    root.SetActive(false);
  }

  void UpdateBannerVisibility() {
    if (banner_) banner_->SetActive(bannerWanted_ && bannerCreative_ >= 0);
  }

  void OpenFullScreen(Slot& slot, AdFormat format, const std::string& instanceId) {
    slot.state = Slot::State::Showing;
    const int index = slot.creative;
    const AdCreative& c = inventory_.creatives[static_cast<std::size_t>(index)];
    full_ = std::make_unique<FullScreen>();
    full_->format = format;
    full_->instanceId = instanceId;
    full_->creative = index;
    const bool video = format == AdFormat::Rewarded;
    Log::Info("ads: showing {} {}", video ? "rewarded video" : "interstitial", c.id);

    World& world = World::Current();
    Node& root = world.CreateNode(video ? "AdRewardedVideo" : "AdInterstitial");
    world.KeepAcrossScenes(root);
    auto& rect = root.AddComponent<UiRect>();
    rect.Stretch();
    rect.sortingOrder = kFullScreenOrder;
    root.AddComponent<Panel>(glm::vec4(0.03f, 0.04f, 0.08f, 1.0f));  // covers and blocks the game
    auto& view = root.AddComponent<AdOverlayView>();
    view.format = format;
    view.creative = c.id;
    view.instanceId = instanceId;
    view.length = video ? c.seconds : 0.0;
    full_->root = root;
    full_->view = view;

    Node& picture = Element(root, "AdCreative");
    picture.GetComponent<UiRect>()->Stretch(video ? 0.0f : 40.0f);
    auto& image = picture.AddComponent<Image>(pictures_[static_cast<std::size_t>(index)].texture);
    image.preserveAspect = !video;
    picture.AddComponent<Button>().OnClick([this, format, index] { Tapped(format, index); });
    full_->creativeNode = picture;

    Node& title = Element(root, "AdTitle");
    title.GetComponent<UiRect>()->Place({0.5f, 0.0f}, {0.0f, video ? 26.0f : 2.0f}, {760.0f, 46.0f});
    auto& backing = title.AddComponent<Panel>(glm::vec4(0.0f, 0.0f, 0.0f, 0.6f));  // keeps the title readable
    backing.cornerRadius = 12.0f;
    backing.raycastTarget = false;
    Node& titleText = Element(title, "AdTitleText");
    titleText.GetComponent<UiRect>()->Stretch();
    AddText(titleText, c.title, 28.0f);
    AddBadge(root, {0.0f, 1.0f}, {12.0f, -12.0f}, 24.0f);

    Node& close = Element(root, "AdClose");
    close.GetComponent<UiRect>()->Place({1.0f, 1.0f}, {-12.0f, -12.0f}, {56.0f, 56.0f});
    auto& face = close.AddComponent<Panel>(glm::vec4(0.0f, 0.0f, 0.0f, 0.7f));
    face.cornerRadius = 28.0f;
    face.borderWidth = 2.0f;
    face.borderColor = glm::vec4(1.0f);
    close.AddComponent<Button>().OnClick([this] { CloseFullScreen(); });
    Node& cross = Element(close, "AdCloseText");
    cross.GetComponent<UiRect>()->Stretch();
    AddText(cross, "X", 28.0f);
    full_->close = close;

    if (video) {
      Node& bar = Element(root, "AdProgress");
      auto* barRect = bar.GetComponent<UiRect>();
      barRect->anchorMin = {0.0f, 0.0f};
      barRect->anchorMax = {1.0f, 0.0f};
      barRect->pivot = {0.5f, 0.0f};
      barRect->sizeDelta = {0.0f, 10.0f};
      bar.AddComponent<Panel>(glm::vec4(1.0f, 1.0f, 1.0f, 0.25f)).raycastTarget = false;
      Node& fill = Element(bar, "AdProgressFill");
      auto* fillRect = fill.GetComponent<UiRect>();
      fillRect->anchorMin = {0.0f, 0.0f};
      fillRect->anchorMax = {0.0f, 1.0f};
      fillRect->pivot = {0.0f, 0.5f};
      fillRect->sizeDelta = {0.0f, 0.0f};
      fill.AddComponent<Panel>(glm::vec4(0.98f, 0.78f, 0.12f, 1.0f)).raycastTarget = false;
      full_->progressFill = fill;
      Node& countdown = Element(root, "AdCountdown");
      countdown.GetComponent<UiRect>()->Place({0.0f, 1.0f}, {60.0f, -14.0f}, {420.0f, 44.0f});
      full_->countdown = AddText(countdown, "", 26.0f, TextAlign::Left);
    } else {
      Node& timer = Element(root, "AdCloseTimer");
      timer.GetComponent<UiRect>()->Place({1.0f, 1.0f}, {-12.0f, -12.0f}, {56.0f, 56.0f});
      AddText(timer, "", 26.0f);
      full_->closeTimer = timer;
      close.SetActive(false);
    }
    LayOutFullScreen();
  }

  // Close button, countdown, progress and the video's motion for the time on screen.
  void LayOutFullScreen() {
    FullScreen& f = *full_;
    AdOverlayView& view = *f.view;
    if (f.format == AdFormat::Rewarded) {
      const double progress = std::clamp(view.elapsed / std::max(view.length, 0.001), 0.0, 1.0);
      f.progressFill->GetComponent<UiRect>()->anchorMax.x = static_cast<float>(progress);
      const int left = static_cast<int>(std::ceil(view.length - view.elapsed - 1e-9));
      f.countdown->SetText(view.ended ? "Reward earned" : "Reward in " + std::to_string(std::max(left, 0)) + " s");
      // A picture with motion: a slow push in with a sideways drift.
      const float push = 1.0f + 0.12f * static_cast<float>(progress);
      f.creativeNode->SetLocalScale({push, push, 1.0f});
      f.creativeNode->GetComponent<UiRect>()->SetAnchoredPosition(
          {static_cast<float>(std::sin(view.elapsed * 0.8) * 18.0), 0.0f});
      view.closeShown = true;
    } else {
      const double wait = config.interstitialCloseDelay - view.elapsed;
      view.closeShown = wait <= 0.0;
      f.close->SetActive(view.closeShown);
      f.closeTimer->SetActive(!view.closeShown);
      if (!view.closeShown)
        f.closeTimer->GetComponent<Label>()->SetText(std::to_string(static_cast<int>(std::ceil(wait))));
    }
  }

  void StepFullScreen(double dt) {
    if (!full_) return;
    if (!full_->root) {  // its node went away without a close: treat it as closed
      CloseFullScreen();
      return;
    }
    AdOverlayView& view = *full_->view;
    view.elapsed += dt;
    if (full_->format == AdFormat::Rewarded && !view.ended && view.elapsed >= view.length) {
      view.ended = true;
      rewardPending_ = true;
      Log::Info("ads: rewarded video {} played to its end", view.creative);
      Post([this] { events.RewardedVideoAdEndedEvent.Raise(); });
      if (config.rewardTiming == RewardTiming::BeforeClose) QueueReward();
    }
    LayOutFullScreen();
  }

  void QueueReward() {
    if (!rewardPending_ || !full_) return;
    rewardPending_ = false;
    const AdPlacement reward = inventory_.creatives[static_cast<std::size_t>(full_->creative)].reward;
    Post([this, reward] { events.RewardedVideoAdRewardedEvent.Raise(reward); });
  }

  void CloseFullScreen() {
    if (!full_) return;
    const AdFormat format = full_->format;
    const std::string id = full_->instanceId;
    if (format == AdFormat::Rewarded) {
      const bool ended = full_->view && full_->view->ended;
      Log::Info("ads: rewarded video closed {}", ended ? "after its end" : "early, without a reward");
      Post([this] { events.RewardedVideoAdClosedEvent.Raise(); });
      if (ended && config.rewardTiming == RewardTiming::AfterClose) QueueReward();
      rewardPending_ = false;
    } else if (!id.empty()) {
      Post([this, id] { events.InterstitialAdClosedDemandOnlyEvent.Raise(id); });
    } else {
      Post([this] { events.InterstitialAdClosedEvent.Raise(); });
    }
    if (full_->root) World::Current().Destroy(*full_->root);
    full_.reset();
    if (format == AdFormat::Rewarded) {
      StartLoad(slots_[Index(AdFormat::Rewarded)], AdFormat::Rewarded);  // the next video loads by itself
    } else if (!id.empty()) {
      demandOnly_[id] = Slot{};
    } else {
      slots_[Index(AdFormat::Interstitial)] = Slot{};
    }
  }

  void Advance(double dt) {
    clock_ += dt;
    if (!initialised_) return;
    PollInventory();
    PollPictures();
    StepLoads();
    StepFullScreen(dt);
  }

  bool initialised_ = false;
  bool validationRequested_ = false;
  double clock_ = 0.0;  // real seconds since the SDK's world began
  std::vector<std::function<void()>> queue_;

  Source sourceState_ = Source::Idle;
  std::string sourceError_;
  HttpRequest inventoryRequest_;
  AdInventory inventory_;
  std::vector<PictureLoad> pictures_;
  std::array<std::size_t, kAdFormatCount> nextCreative_{};
  std::mt19937 fillRandom_{1};

  std::array<Slot, kAdFormatCount> slots_{};
  std::map<std::string, Slot> demandOnly_;
  double rewardedRetryAt_ = 0.0;
  bool rewardPending_ = false;

  bool bannerWanted_ = false;
  int bannerCreative_ = -1;
  Ref<Node> banner_;
  std::unique_ptr<FullScreen> full_;

 public:
  void Reseed() { fillRandom_.seed(config.fillSeed); }
};

void Ads::Configure(const AdsConfig& config) {
  AdsSystem& s = AdsSystem::Ensure();
  s.config = config;
  s.Reseed();
}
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
AdEvents& Ads::Events() { return AdsSystem::Ensure().events; }

}  // namespace flycar
