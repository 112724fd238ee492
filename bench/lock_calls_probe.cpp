// The system calls of converter operations on the real card's lock file,
// for strace to count: readings of the private simulated card, each under
// a FileCardLock on the file named, as the real card takes it. No port is
// ever reached.
//   strace -f -c -e trace=flock,fcntl,fstat,newfstatat,lstat \
//       lock_calls_probe FILE COUNT PAUSE_US
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "card/card_lock.h"
#include "card/converter.h"
#include "card/ports.h"
#include "card/simulated_card.h"

namespace {

// The simulated card's registers under the real card's lock.
class LockedSimulatedCard final : public vantrel::PortBackend {
public:
    explicit LockedSimulatedCard(const char* path) : lock_(path) {}
    void writeByte(vantrel::Port port, std::uint8_t value) override { card_.writeByte(port, value); }
    std::uint8_t readByte(vantrel::Port port) override { return card_.readByte(port); }
    void writeWord(vantrel::Port port, std::uint16_t value) override { card_.writeWord(port, value); }
    std::uint16_t readWord(vantrel::Port port) override { return card_.readWord(port); }
    void lockCard() override { lock_.acquire(); }
    void unlockCard() noexcept override { lock_.release(); }

private:
    vantrel::SimulatedCard card_;
    vantrel::FileCardLock lock_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "utilisation : lock_calls_probe FICHIER NOMBRE PAUSE_US\n");
        return 2;
    }
    LockedSimulatedCard card(argv[1]);
    const vantrel::ScopedPortBackend use(card);
    const long count = std::atol(argv[2]);
    const auto pause = std::chrono::microseconds(std::atol(argv[3]));
    for (long i = 0; i < count; ++i) {
        (void)vantrel::AcquireInput(2, 0);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return 0;
}
