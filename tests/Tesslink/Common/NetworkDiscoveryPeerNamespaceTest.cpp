// The discovery client over the production engine, on the test's end of the veth pair, against
// an independent responder (python3-zeroconf) announcing from the peer namespace; and the remote
// device built from what was discovered meeting the device peer announced there.
#include "Tesslink/Common/DeviceNetwork.h"
#include "Tesslink/Common/NetworkDiscoveryClient.h"
#include "tests/Tesslink/Common/DiscoveryListing.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Mdns/ZeroconfPeer.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
using DiscoveryTest::Filter;
using DiscoveryTest::Listed;
using DiscoveryTest::Text;
using Platform::Mdns::AddressType;
using VX::DeviceIdentifier;
using VX::LNetworkDiscoveryClient;

const char* const kType = "_kestrin-device._tcp.local.";
const char* const kProduct = "0102030405060708090A0B0C0D0E0F10";
const char* const kOtherProduct = "F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0";
// The same for every registered instance, so tests tell devices apart by name and product.
const char* const kInstanceGuid = "A1A2A3A4B1B2C1C2D1D2D3D4D5D6D7D8";
constexpr uint32_t kPeerAddress = 0xC0000202; // 192.0.2.2
constexpr uint16_t kPort = 52001;

// Fills in every field the client reads into a device identifier, so that the listing test can
// check them one by one.
std::vector<std::string> DeviceTxt(const char* name, const char* product)
{
    return {std::string("device-name=") + name,
            std::string("device-product-guid=") + product,
            std::string("device-instance-guid=") + kInstanceGuid,
            "device-instance-location=00:11:22:33:44:55",
            "device-instance-index=0102",
            "device-vendor-id=Maker",
            "device-product-id=Loop Pedal"};
}

// The production engine, with a record of the instances it resolved to an IPv4 address, so
// that a test sees a device resolved that the client does not list.
class ResolveRecorder final : public Platform::Mdns::Engine
{
public:
    // Keeps a reference, so the wrapped engine must outlive the recorder.
    explicit ResolveRecorder(Platform::Mdns::Engine& engine) : mEngine(engine) {}

    // Takes the instance's first label alone, such as "Other", without the service type. Tests ask
    // from their own thread while answers may be recorded on another, hence the lock.
    bool Resolved(const std::string& instance)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mResolved.count(instance) != 0;
    }

    // Apart from StartResolve, the overrides hand their arguments and results straight through, so
    // the client sees the production engine's behaviour.
    int Init(size_t cacheEntities) override { return mEngine.Init(cacheEntities); }
    Platform::Mdns::Ticks Execute() override { return mEngine.Execute(); }
    Platform::Mdns::Ticks TimeNow() override { return mEngine.TimeNow(); }
    int Poll(int32_t milliseconds) override { return mEngine.Poll(milliseconds); }
    int StartBrowse(Platform::Mdns::BrowseQuestion& question, const Platform::Mdns::DomainName& type,
                    const Platform::Mdns::DomainName& domain, Platform::Mdns::InterfaceId interface,
                    Platform::Mdns::BrowseCallback callback, void* context) override
    {
        return mEngine.StartBrowse(question, type, domain, interface, callback, context);
    }
    void StopBrowse(Platform::Mdns::BrowseQuestion& question) override { mEngine.StopBrowse(question); }
    int StartResolve(Platform::Mdns::ResolveQuery& query, Platform::Mdns::ServiceInfo& info,
                     Platform::Mdns::ResolveCallback callback, void* context) override
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Stored before the engine starts, since an answer may come at once and Recorded must
            // find its caller. The inner scope frees the lock first, so a callback made during the
            // call cannot deadlock. A query object used again replaces its old entry.
            mCallers[&query] = {callback, context};
        }
        // The engine gets Recorded and this recorder in place of the client's callback and
        // context, which Recorded puts back when it passes the answer on.
        return mEngine.StartResolve(query, info, &Recorded, this);
    }
    void StopResolve(Platform::Mdns::ResolveQuery& query) override { mEngine.StopResolve(query); }
    void StartExit() override { mEngine.StartExit(); }
    bool ExitStarted() override { return mEngine.ExitStarted(); }
    Platform::Mdns::Ticks ShutdownTime() override { return mEngine.ShutdownTime(); }
    bool HasResourceRecords() override { return mEngine.HasResourceRecords(); }
    void FinalExit() override { mEngine.FinalExit(); }
    void SetupInterfaceList() override { mEngine.SetupInterfaceList(); }
    void SetupDnsConfig() override { mEngine.SetupDnsConfig(); }
    void ShowTaskSchedulingError() override { mEngine.ShowTaskSchedulingError(); }

private:
    struct Caller
    {
        Platform::Mdns::ResolveCallback Callback;
        void* Context;
    };

    // Static because the engine takes a plain function and a context pointer; the context is the
    // recorder itself.
    static void Recorded(void* recorder, Platform::Mdns::ResolveQuery& query, Platform::Mdns::ServiceInfo& info,
                         bool failed)
    {
        auto& self = *static_cast<ResolveRecorder*>(recorder);
        Caller caller;
        {
            std::lock_guard<std::mutex> lock(self.mLock);
            // Keeps the text before the first dot: "Other._kestrin-device._tcp.local." is recorded
            // as "Other". Failed answers and other address types are passed on but not recorded.
            if (!failed && info.Type == AddressType::IPv4)
                self.mResolved.insert(info.Name.Dotted.substr(0, info.Name.Dotted.find('.')));
            caller = self.mCallers[&query];
        }
        // Called with the lock released, on a copy of the entry: the client may start another
        // resolve from its callback, and StartResolve takes the same lock, which is not recursive.
        caller.Callback(caller.Context, query, info, failed);
    }

    Platform::Mdns::Engine& mEngine;
    std::mutex mLock;
    // Keyed by the address of the client's query object, the one value that both StartResolve and
    // the answer carry.
    std::map<Platform::Mdns::ResolveQuery*, Caller> mCallers;
    std::set<std::string> mResolved;
};

class DiscoveryInPeerNamespace : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without the namespace or
        // the responder no test goes on to wait for devices that cannot appear.
        ASSERT_FALSE(TestSupport::PeerNamespace().empty());
        ASSERT_TRUE(mPeer.Started());
        Platform::Mdns::SetProcessEngine(&mRecorder);
    }
    void TearDown() override { Platform::Mdns::SetProcessEngine(nullptr); }

    TestSupport::ZeroconfPeer mPeer;
    // The process engine is fetched while the fixture is constructed, before SetUp installs the
    // recorder. Fetched later, it would be the recorder itself and every call would recurse.
    ResolveRecorder mRecorder{Platform::Mdns::ProcessEngine()};
};

TEST_F(DiscoveryInPeerNamespace, ListsTheFilteredInstanceWithEveryFieldAndFollowsItsGoodbye)
{
    ASSERT_TRUE(mPeer.Register("Pedal", kType, "192.0.2.2", kPort, DeviceTxt("Pedal One", kProduct)));
    ASSERT_TRUE(mPeer.Register("Other", kType, "192.0.2.2", kPort + 1, DeviceTxt("Other", kOtherProduct)));
    auto client = LNetworkDiscoveryClient::Create(Filter({kProduct}));
    ASSERT_TRUE(client);

    // Waiting for the list alone would prove little, as the other product might simply not have
    // arrived yet. Once it is known to be resolved, its absence from the list is the filter's
    // doing.
    ASSERT_TRUE(TestSupport::Eventually([&] { return Listed(*client).size() == 1 && mRecorder.Resolved("Other"); }));
    const DeviceIdentifier device = Listed(*client)[0];
    EXPECT_EQ(device.GetNetworkAddress(), kPeerAddress);
    EXPECT_EQ(device.GetNetworkPort(), kPort);
    EXPECT_EQ(Text(device.GetName()), u"Pedal One");
    EXPECT_EQ(Text(device.GetProductGUIDString()), u"0102030405060708090A0B0C0D0E0F10");
    EXPECT_EQ(Text(device.GetInstanceGUIDString()), u"A1A2A3A4B1B2C1C2D1D2D3D4D5D6D7D8");
    // The first octet of the location text becomes the lowest byte: 00:11:22:33:44:55 is read as
    // 0x554433221100.
    EXPECT_EQ(device.GetInstanceLocation(), 0x554433221100u);
    // The index text is read as hexadecimal: "0102" gives 258, not 102.
    EXPECT_EQ(device.GetInstanceIndex(), 0x0102);
    // The text record's vendor and product entries hold names, not numbers, and come back through
    // the manufacturer and product name getters.
    EXPECT_EQ(Text(device.GetManufacturerName()), u"Maker");
    EXPECT_EQ(Text(device.GetProductName()), u"Loop Pedal");
    EXPECT_EQ(Listed(*client).size(), 1u) << "the other product is resolved but not listed";

    ASSERT_TRUE(mPeer.Unregister("Pedal", kType));
    EXPECT_TRUE(TestSupport::Eventually([&] { return Listed(*client).empty(); }));

    // The same name and port return after the goodbye, so the removal must leave nothing behind
    // that would suppress a new resolve.
    ASSERT_TRUE(mPeer.Register("Pedal", kType, "192.0.2.2", kPort, DeviceTxt("Pedal One", kProduct)));
    EXPECT_TRUE(TestSupport::Eventually([&] { return Listed(*client).size() == 1; }));
}

// Instance names of up to 63 bytes are the user's own: spaces, punctuation and letters past
// ASCII, which the engine writes escaped, each byte as up to four characters.
TEST_F(DiscoveryInPeerNamespace, ListsInstancesWhoseNamesTakeEscapesAndFollowsTheirGoodbyes)
{
    const std::string spaced = "Tolvar X (rehearsal room, left side, second rack)"; // 49 bytes
    // Six characters of three bytes each. At four characters per escaped byte that makes 72, more
    // than the 63 bytes a raw label can have, so storage sized for the raw form would cut the
    // name.
    const std::string japanese = "ループペダル";                                    // 18 bytes, 72 characters escaped
    ASSERT_TRUE(mPeer.Register(spaced, kType, "192.0.2.2", kPort, DeviceTxt("Spaced", kProduct)));
    ASSERT_TRUE(mPeer.Register(japanese, kType, "192.0.2.2", kPort + 1, DeviceTxt("Japanese", kProduct)));
    auto client = LNetworkDiscoveryClient::Create(Filter({kProduct}));
    ASSERT_TRUE(client);
    // Both must be listed before one is withdrawn. On failure the message names the missing
    // instance, or gives just the count if neither came.
    ASSERT_TRUE(TestSupport::Eventually([&] { return Listed(*client).size() == 2; }))
        << Listed(*client).size() << " of the 2 instances listed"
        << (Listed(*client).empty()                             ? ""
            : Text(Listed(*client)[0].GetName()) == u"Japanese" ? ": the spaced name is missing"
                                                                : ": the Japanese name is missing");

    ASSERT_TRUE(mPeer.Unregister(spaced, kType));
    ASSERT_TRUE(TestSupport::Eventually([&] { return Listed(*client).size() == 1; }));
    // The name shows that the goodbye removed the right entry, which a count of one would not.
    EXPECT_EQ(Text(Listed(*client)[0].GetName()), u"Japanese");
}

// Connect is given a callback for values, but this test reads its value through GetParamValue and
// needs nothing from it.
void IgnoreValues(void*, const VX::Variant*, const VX::Variant*) {}

TEST_F(DiscoveryInPeerNamespace, TheDiscoveredDeviceMeetsTheAnnouncedDevicePeer)
{
    // The command that runs the device peer inside the namespace, on the address and port
    // announced below. Its last argument gives parameter 7 the value 70, which the end of the test
    // reads back.
    std::vector<std::string> line = TestSupport::InPeerNamespace(TestSupport::BuiltFile("device-peer"),
                                                                 {"192.0.2.2", std::to_string(kPort), "77", "7=70"});
    // The first element is the program to start and the rest are its arguments.
    TestSupport::ChildProcess devicePeer(line.front(), std::vector<std::string>(line.begin() + 1, line.end()));
    ASSERT_TRUE(devicePeer.Started());
    ASSERT_TRUE(mPeer.Register("Pedal", kType, "192.0.2.2", kPort, DeviceTxt("Pedal One", kProduct)));
    auto client = LNetworkDiscoveryClient::Create(Filter({kProduct}));
    ASSERT_TRUE(client);
    ASSERT_TRUE(TestSupport::Eventually([&] { return Listed(*client).size() == 1; }));

    // Built from the listed identifier alone, so address and port come from discovery and not from
    // the test's constants.
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(Listed(*client)[0]));
    // The program listens once it has started.
    ASSERT_TRUE(TestSupport::Eventually([&] { return device->Connect(&IgnoreValues, nullptr) == 0; }));
    VX::ParamDescriptor descriptor;
    descriptor.id = 7;
    VX::Variant value;
    // Success is a positive result here, whereas Connect reports it with 0.
    EXPECT_GT(device->GetParamValue(&descriptor, &value), 0);
    EXPECT_EQ(value.GetInt32(), 70);
}
}
