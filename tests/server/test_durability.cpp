// A server killed outright in the middle of a burst of writes: every write it
// answered is there when it starts again.

#include "serverharness.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace recordd;
using namespace std::chrono_literals;

namespace {

class DurabilityTest : public RecordServerTest
{
};
VARNOCK_SERVER_SUITE(DurabilityTest);

} // namespace

TEST_P(DurabilityTest, EveryAnsweredWriteSurvivesAKill)
{
    server.reset(); // the database belongs to the child from here on
    QString error;
    auto child = std::make_unique<ServerProcess>();
    ASSERT_TRUE(child->start(
        db->commandLineArgs() + QStringList {QStringLiteral("--access-log"), QStringLiteral("off")},
        &error))
        << error.toStdString();

    std::atomic<bool> stop {false};
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> answered; // id, cProductId
    std::vector<std::thread> writers;
    writers.reserve(8);
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            auto cli = child->client(TestServer::kKey);
            cli->set_keep_alive(true);
            for (int i = 0; !stop; ++i) {
                const std::string product = "w" + std::to_string(w) + '-' + std::to_string(i);
                const std::string body
                    = R"({"cProductId":")" + product + R"(","date":"2024-08-31 10:00:00"})";
                auto r = cli->Post("/api/v1/CExecuteProduct", body, "application/json");
                if (!r)
                    return; // the server is gone
                if (r->status != 200)
                    continue;
                std::lock_guard<std::mutex> lock(mutex);
                answered.emplace_back(parseOrNull(r->body).value("id", ""), product);
            }
        });
    }
    // Kill it while the writes are in full flow.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard<std::mutex> lock(mutex);
        if (answered.size() >= 200)
            break;
    }
    child->kill();
    stop = true;
    for (auto &t : writers)
        t.join();
    ASSERT_GE(answered.size(), 50u) << "too few writes before the kill to tell anything";

    // A new server starts on what the killed one left, and every answered write
    // is there, each answer naming its own record (writes commit in batches).
    child = std::make_unique<ServerProcess>();
    ASSERT_TRUE(child->start(db->commandLineArgs(), &error)) << error.toStdString();
    EXPECT_EQ(child->client(TestServer::kKey)->Get("/api/v1/utils/today")->status, 200);
    const EntityDef &reports = *findEntity("CExecuteProduct");
    int missing = 0;
    for (const auto &[id, product] : answered) {
        const StoreResult r = backend().records->get(reports, QString::fromStdString(id));
        if (r.status != StoreStatus::Ok || r.value["cProductId"] != product)
            ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << answered.size() << " answered writes";
}
