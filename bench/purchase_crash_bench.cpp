// Crash safety of car purchases: the menu's buy button (Splash::UnlockCar) and the level's unlock
// offer (PlayArea::UnlockCar), run headless on bare menu and level controllers over the real
// settings store.
//
// Kills: a child process buys in a loop, cars 1 and 2 by turns through the menu and the offer,
// each purchase after a reset that gives it exactly the price plus 7 coins and both cars locked;
// the parent kills it with SIGKILL at a random moment, reopens the store and sorts what it finds:
//   a reset state      the price + 7 coins, both cars locked    (the purchase had not landed)
//   a bought state     7 coins, the one car bought unlocked     (the purchase landed whole)
//   coins gone         7 coins, both cars locked                (goal 0)
//   car free           the price + 7 coins and a car unlocked   (goal 0)
// Disk full: in process, the disk fills up at each write point of a purchase in turn (and in a
// second sweep only that one write fails); after each, the store in memory and reopened from the
// file must hold the reset state or the bought state, and a purchase that was not saved must have
// put its message up.
//   purchase_crash_bench [--quick] [ROUNDS]   (default 1000 rounds; --quick 100)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTransaction.h"
#include "engine/World.h"
#include "engine/ui/Label.h"
#include "game/level/PlayArea.h"
#include "game/menu/Splash.h"
#include "game/state/CarLocks.h"
#include "game/state/SettingsKeys.h"
#include "support/FailingDisk.h"

using namespace flycar;
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kLeftOver = 7;  // coins left after each purchase

// The menu's and the level's controllers, bare: no scene around them, never started, so a
// purchase runs exactly the handler the buttons call and nothing else.
struct Shop {
  World world;
  Splash* menu = nullptr;
  PlayArea* level = nullptr;
  Shop() {
    // The offer goes back to the menu after a purchase: a stand-in takes the request.
    if (!Scenes::IsRegistered("Splash")) Scenes::Register("Splash", [](World&) {});
    Node& menuNode = world.CreateNode("Menu");
    menu = &menuNode.AddComponent<Splash>();
    menu->PurchaseMessage = Message(menuNode);
    Node& levelNode = world.CreateNode("Main Camera");
    level = &levelNode.AddComponent<PlayArea>();
    level->PurchaseMessage = Message(levelNode);
  }
  static Label& Message(Node& parent) {
    Node& n = parent.CreateChild("PurchaseMessage");
    n.SetActive(false);
    return n.AddComponent<Label>("");
  }
  // Purchase number i: by turns the menu and the offer, car 1 twice then car 2 twice.
  static int CarOf(int i) { return 1 + (i / 2) % 2; }
  static bool ThroughMenu(int i) { return i % 2 == 0; }
  void Buy(int i) {
    const int car = CarOf(i);
    if (ThroughMenu(i)) {
      menu->current_Car = car;
      menu->UnlockCar();
    } else {
      level->UnlockCar(car);
    }
  }
  bool MessageShown(int i) const {
    const Ref<Label>& m = ThroughMenu(i) ? menu->PurchaseMessage : level->PurchaseMessage;
    return m->node().ActiveSelf();
  }
  void HideMessages() {
    menu->PurchaseMessage->node().SetActive(false);
    level->PurchaseMessage->node().SetActive(false);
  }
};

// Both cars locked and exactly enough coins for car `car` plus the left-over, in one write.
bool Reset(int car) {
  SettingsTransaction tx;
  tx.SetInt(keys::TotalMoney, CarLocks::Price(car) + kLeftOver)
      .SetInt(keys::CarLockKey(1), 0)
      .SetInt(keys::CarLockKey(2), 0);
  return tx.Commit();
}

enum class Found { Reset, Bought, CoinsGone, CarFree, Other };

Found Classify(std::int32_t money, bool lock1, bool lock2) {
  if (!lock1 && !lock2) {
    if (money == CarLocks::Price(1) + kLeftOver || money == CarLocks::Price(2) + kLeftOver) return Found::Reset;
    return money == kLeftOver ? Found::CoinsGone : Found::Other;
  }
  if (lock1 && lock2) return Found::Other;
  const int car = lock1 ? 1 : 2;
  if (money == kLeftOver) return Found::Bought;
  return money == CarLocks::Price(car) + kLeftOver ? Found::CarFree : Found::Other;
}

Found ClassifyStore() {
  return Classify(Settings::GetInt(keys::TotalMoney), CarLocks::IsUnlocked(1), CarLocks::IsUnlocked(2));
}

struct Tally {
  int rounds = 0, kills = 0, purchases = 0, reset = 0, bought = 0, coinsGone = 0, carFree = 0, other = 0;
  int writePoints = 0, notSaved = 0, silent = 0;  // disk sweeps: failures not saved, and of those without a message
  void Count(Found f) {
    switch (f) {
      case Found::Reset: ++reset; break;
      case Found::Bought: ++bought; break;
      case Found::CoinsGone: ++coinsGone; break;
      case Found::CarFree: ++carFree; break;
      case Found::Other: ++other; break;
    }
  }
};

// The child: open, say it is ready, then reset and buy forever, acknowledging each purchase.
[[noreturn]] void BuyUntilKilled(const fs::path& folder, int ackFd) {
  SettingsStore store;
  if (!store.Open(folder)) _exit(3);
  Settings::Use(&store);
  Shop shop;
  const char ready = 'r';
  if (write(ackFd, &ready, 1) != 1) _exit(1);
  for (int i = 0;; ++i) {
    if (!Reset(Shop::CarOf(i))) _exit(3);
    shop.Buy(i);
    if (!CarLocks::IsUnlocked(Shop::CarOf(i))) _exit(3);
    const char done = 'p';
    if (write(ackFd, &done, 1) != 1) _exit(1);
  }
}

void Kills(const fs::path& folder, int rounds, Tally& t) {
  {
    SettingsStore store;
    store.Open(folder);
    Settings::Use(&store);
    Reset(1);
    Settings::Use(nullptr);
  }
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> killAfterUs(0, 20000);
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
      close(fds[0]);
      BuyUntilKilled(folder, fds[1]);
    }
    close(fds[1]);
    char c = 0;
    const bool ready = read(fds[0], &c, 1) == 1;  // the kill lands among the purchases, not in the open
    if (ready) std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(random)));
    kill(pid, SIGKILL);
    while (read(fds[0], &c, 1) == 1) ++t.purchases;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ++t.rounds;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++t.kills;

    SettingsStore store;
    store.Open(folder);
    Settings::Use(&store);
    const Found f = ClassifyStore();
    t.Count(f);
    if (f == Found::CoinsGone || f == Found::CarFree || f == Found::Other)
      std::printf("round %d: %d coins, car 1 %s, car 2 %s\n", round, Settings::GetInt(keys::TotalMoney),
                  CarLocks::IsUnlocked(1) ? "unlocked" : "locked", CarLocks::IsUnlocked(2) ? "unlocked" : "locked");
    Settings::Use(nullptr);
  }
}

// Every write point of every kind of purchase, with the disk full from there on (or that write
// failing alone); the state is checked in memory and again after reopening the file.
void DiskSweep(const fs::path& folder, bool diskFull, Tally& t) {
  test::FailingDisk disk;
  SettingsStore store;
  store.Open(folder);
  Settings::Use(&store);
  {
    Shop shop;
    for (int kind = 0; kind < 4; ++kind) {
      for (int point = 1;; ++point) {
        if (!Reset(Shop::CarOf(kind))) std::exit(1);
        shop.HideMessages();
        if (diskFull)
          disk.FailFrom(point);
        else
          disk.FailOnce(point);
        shop.Buy(kind);
        const int failures = disk.failures();
        disk.Disarm();
        ++t.rounds;
        const Found inMemory = ClassifyStore();
        store.Open(folder);
        const Found inFile = ClassifyStore();
        t.Count(inMemory != Found::Reset && inMemory != Found::Bought ? inMemory : inFile);
        if (inMemory == Found::Reset) {
          ++t.notSaved;
          if (!shop.MessageShown(kind)) ++t.silent;
        }
        if (inMemory != inFile) ++t.other;  // what the run showed is not what was kept
        if (failures == 0) break;            // past the purchase's last write point
        ++t.writePoints;
      }
    }
  }
  store.Close();
  Settings::Use(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("purchase_crash_bench");
  int rounds = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      rounds = 100;
    else if ((rounds = std::atoi(argv[i])) <= 0) {
      std::fprintf(stderr, "usage: purchase_crash_bench [--quick] [ROUNDS]\n");
      return 2;
    }
  }
  Log::SetStderr(false);
  const fs::path folder = fs::temp_directory_path() / ("flycar-purchase-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);

  Tally kills, full, once;
  const auto began = std::chrono::steady_clock::now();
  Kills(folder / "kills", rounds, kills);
  const double killSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  DiskSweep(folder / "full", true, full);
  DiskSweep(folder / "once", false, once);
  fs::remove_all(folder);

  std::printf("\n== car purchases, menu and unlock offer (SIGKILL at a random moment, 0-20 ms into the buying)\n");
  std::printf("rounds                            %6d in %.1f s\n", kills.rounds, killSeconds);
  std::printf("children killed                   %6d\n", kills.kills);
  std::printf("purchases acknowledged            %6d\n", kills.purchases);
  std::printf("found before a purchase / after   %6d / %d\n", kills.reset, kills.bought);
  std::printf("coins gone, car locked            %6d   (goal 0)\n", kills.coinsGone);
  std::printf("car free, coins kept              %6d   (goal 0)\n", kills.carFree);
  std::printf("any other state                   %6d   (goal 0)\n", kills.other);
  const Tally* sweeps[] = {&full, &once};
  const char* titles[] = {"disk full from each write point on", "each write point failing alone"};
  for (int s = 0; s < 2; ++s) {
    const Tally& t = *sweeps[s];
    std::printf("\n== car purchases, %s (4 kinds of purchase)\n", titles[s]);
    std::printf("write points failed               %6d (rounds %d)\n", t.writePoints, t.rounds);
    std::printf("purchases not saved               %6d   (without the message: %d, goal 0)\n", t.notSaved, t.silent);
    std::printf("coins gone, car locked            %6d   (goal 0)\n", t.coinsGone);
    std::printf("car free, coins kept              %6d   (goal 0)\n", t.carFree);
    std::printf("any other state or run != file    %6d   (goal 0)\n", t.other);
  }
  const bool clean = kills.coinsGone + kills.carFree + kills.other + full.coinsGone + full.carFree + full.other +
                         full.silent + once.coinsGone + once.carFree + once.other + once.silent ==
                     0;
  return clean && kills.kills == kills.rounds ? 0 : 1;
}
