// A program that ends its first thread with pthread_exit() while a second one runs on: the first ends after the
// milliseconds given (at once by default), the second when its standard input ends.
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace {
void* runOn(void*)
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) { }
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    const long firstThreadMs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    pthread_t thread {};
    if (::pthread_create(&thread, nullptr, runOn, nullptr) != 0)
        return 1;
    if (firstThreadMs > 0) {
        const timespec wait { firstThreadMs / 1000, (firstThreadMs % 1000) * 1000000 };
        ::nanosleep(&wait, nullptr);
    }
    ::pthread_exit(nullptr);
}
