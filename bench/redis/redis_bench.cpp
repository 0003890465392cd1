// What a Redis room store costs: appends to a room's log one at a time and pipelined, and the live
// tail of many rooms read through one connection. A redis-server of its own on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "redis/redis_client.h"
#include "redis/redis_streams.h"
#include "support/event_loop.h"
#include "support/redis_server.h"

namespace kovrel {
namespace {

RedisServer* Server = nullptr;

// A typical entry: a few input lines and a mark, as a frame of the relay's.
const std::string Entry(48, 'x');

struct Connected {
    boost::asio::io_context io;
    RedisClient client{io, Server->Settings()};
    Connected() {
        client.Start();
        RunUntil(io, [&] { return client.Up(); });
    }
};

void Flush(Connected& c) {
    bool done = false;
    c.client.Send({"FLUSHALL"}, [&](const RedisReply&) { done = true; });
    RunUntil(c.io, [&] { return done; });
}

void BM_AppendOneAtATime(benchmark::State& state) {
    Connected c;
    Flush(c);
    for (auto _ : state) {
        bool done = false;
        c.client.Send({"XADD", "room:bench", "*", "e", Entry}, [&](const RedisReply&) { done = true; });
        RunUntil(c.io, [&] { return done; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendOneAtATime)->UseRealTime();

// Appends sent in bursts of range(0), each burst answered before the next.
void BM_AppendPipelined(benchmark::State& state) {
    Connected c;
    Flush(c);
    const auto burst = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int left = burst;
        for (int i = 0; i < burst; ++i)
            c.client.Send({"XADD", "room:bench", "*", "e", Entry}, [&](const RedisReply&) { --left; });
        RunUntil(c.io, [&] { return left == 0; });
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_AppendPipelined)->Arg(16)->Arg(256)->UseRealTime();

// range(0) rooms followed by one tail; each iteration appends one entry to each of range(1) rooms
// (a round of moves) and waits until the tail has handed them all over.
void BM_TailOfManyRooms(benchmark::State& state) {
    Connected c;
    Flush(c);
    const auto rooms = static_cast<int>(state.range(0));
    const auto moving = static_cast<int>(state.range(1));
    std::int64_t handed = 0;
    RedisStreamTail tail(c.io, Server->Settings(), c.client,
                         [&](const std::string&, std::vector<StreamEntry>& entries) {
                             handed += static_cast<std::int64_t>(entries.size());
                         });
    tail.Start();
    RunUntil(c.io, [&] { return tail.Up(); });
    for (int room = 0; room < rooms; ++room) tail.Follow("room:" + std::to_string(room), "0-0");
    // Let the first read with every room reach the server.
    bool ready = false;
    c.client.Send({"PING"}, [&](const RedisReply&) { ready = true; });
    RunUntil(c.io, [&] { return ready; });
    std::int64_t sent = 0;
    int next = 0;
    for (auto _ : state) {
        for (int i = 0; i < moving; ++i) {
            c.client.Send({"XADD", "room:" + std::to_string(next), "*", "e", Entry});
            next = (next + 7) % rooms;
        }
        sent += moving;
        RunUntil(c.io, [&] { return handed >= sent; });
    }
    state.SetItemsProcessed(state.iterations() * moving);
    state.counters["rooms"] = rooms;
}
BENCHMARK(BM_TailOfManyRooms)->Args({100, 1})->Args({1000, 1})->Args({1000, 100})->UseRealTime();

} // namespace
} // namespace kovrel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kovrel::RedisServer server;
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "redis-server did not start: %s\n", error.c_str());
        return 1;
    }
    kovrel::Server = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
