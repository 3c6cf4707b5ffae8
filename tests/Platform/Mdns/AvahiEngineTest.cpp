// The production engine's own life, in a network namespace with only loopback (which Avahi
// never uses, so nothing is sent): browses and resolves that run at the final exit end with it,
// and the engine starts again afterwards.
#include "Platform/Mdns/MdnsEngine.h"

#include <gtest/gtest.h>

namespace
{
using namespace Platform::Mdns;

void IgnoreBrowse(void*, const BrowseAnswer&, bool) {}
void IgnoreResolve(void*, ResolveQuery&, ServiceInfo&, bool) {}

DomainName Name(const char* dotted)
{
    DomainName name;
    EXPECT_TRUE(MakeDomainName(dotted, name)) << dotted;
    return name;
}

TEST(AvahiEngine, EndsWhatStillRunsAtTheFinalExitAndStartsAgain)
{
    Engine& engine = ProcessEngine();
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_EQ(engine.Init(64), 0);
        EXPECT_NE(engine.Init(64), 0) << "one server at a time";
        EXPECT_GE(engine.Execute(), engine.TimeNow());
        EXPECT_EQ(engine.Poll(10), 0);

        BrowseQuestion question;
        ASSERT_EQ(engine.StartBrowse(question, Name("_kestrin-device._tcp."), Name("local."), kAnyInterface,
                                     &IgnoreBrowse, nullptr),
                  0);
        EXPECT_NE(question.Engine, nullptr);
        EXPECT_NE(engine.StartBrowse(question, Name("_kestrin-device._tcp."), Name("local."), kAnyInterface,
                                     &IgnoreBrowse, nullptr),
                  0)
            << "a question browses once";

        ResolveQuery query, notAnInstance;
        ServiceInfo info, domainOnly;
        info.Name = Name("Pedal._kestrin-device._tcp.local.");
        domainOnly.Name = Name("local.");
        ASSERT_EQ(engine.StartResolve(query, info, &IgnoreResolve, nullptr), 0);
        EXPECT_NE(engine.StartResolve(notAnInstance, domainOnly, &IgnoreResolve, nullptr), 0);
        EXPECT_EQ(notAnInstance.Engine, nullptr);

        engine.StartExit();
        EXPECT_TRUE(engine.ExitStarted());
        EXPECT_FALSE(engine.HasResourceRecords()) << "nothing is published";
        engine.FinalExit();
        EXPECT_EQ(question.Engine, nullptr);
        EXPECT_EQ(query.Engine, nullptr);
        // Stopping after the final exit finds nothing to stop.
        engine.StopBrowse(question);
        engine.StopResolve(query);
        EXPECT_FALSE(engine.ExitStarted());
    }
    BrowseQuestion late;
    EXPECT_NE(engine.StartBrowse(late, Name("_x._tcp."), Name("local."), kAnyInterface, &IgnoreBrowse, nullptr), 0)
        << "no browse without a running engine";
}
}
