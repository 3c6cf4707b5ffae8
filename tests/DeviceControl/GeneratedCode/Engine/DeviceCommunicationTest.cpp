/*
 * Drives the device communication's parameter calls with no transport behind them, checking which
 * ids are answered on the spot and which fail. Communication overrides just the attached state and
 * the writing of the user-defined name, so everything else the tests see is the template's own
 * behaviour. A write enters through SetParamValue; what it announces reaches the Receiver
 * registered with SetReceiver, which must happen before a claim can succeed. The tests then read
 * the recorded lists back.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"

#include "tests/support/ParamDescriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TestSupport::Param;
using VX::ParamValues;
using VX::Variant;

// Keeps the announced lists in order of arrival, so a test can check how many announcements were
// made as well as what they held.
class Receiver : public DeviceCommunicationReceiver
{
public:
    void ReceiveParamValues(const ParamValues& values) override { received.push_back(values); }
    int32_t ConvertStoredParamValues(const VX::Array<VX::ParamValue>&, int32_t, VX::Array<VX::ParamValue>&) override
    {
        return E_FAIL;
    }

    std::vector<ParamValues> received;
};

// The server's device communication with a device whose attached state the test sets, and
// a user-defined name that can be written.
class Communication : public LDeviceCommunicationInterfaceT<2>
{
public:
    bool IsDeviceAttached() override { return attached; }
    int32_t SetUserDefinedName(const Variant& name) override
    {
        userDefinedName = name;
        return S_OK;
    }

    bool attached = true;
    Variant userDefinedName;
};

TEST(DeviceCommunicationTest, BuiltInParametersAreAnsweredWithoutATransport)
{
    VX::RCPtr<Communication> communication(new Communication);
    EXPECT_EQ(communication->GetInterfaceType(), 2);
    Variant value;
    ASSERT_EQ(communication->GetParamValue(Param(ManufacturerNameParam), value), 0);
    EXPECT_EQ(value.GetType(), VX::VariantType::String);
    EXPECT_STREQ(value.GetStringPtr(), "Varneth");
    ASSERT_EQ(communication->GetParamValue(Param(ProductNameParam), value), 0);
    EXPECT_STREQ(value.GetStringPtr(), "Tolvar X");

    // Both states are read from one object, so an answer remembered from the first pass would fail
    // the second.
    for (bool attached : {true, false})
    {
        communication->attached = attached;
        ASSERT_EQ(communication->GetParamValue(Param(ConnectionStateParam), value), 0);
        EXPECT_EQ(value.GetType(), VX::VariantType::Bool);
        EXPECT_EQ(value.GetBool(), attached);
    }

    // The client id is the client connection's to answer; other ids need a transport.
    EXPECT_EQ(communication->GetParamValue(Param(ClientIdParam), value), E_FAIL);
    EXPECT_EQ(communication->GetParamValue(Param(-251), value), E_FAIL);
    // Reading the name gives -1, unlike the E_FAIL of the ids above, because Communication
    // overrides only the writing of it.
    EXPECT_EQ(communication->GetParamValue(Param(UserDefinedNameParam), value), -1);
    EXPECT_EQ(communication->SetParamValue(Param(-251), value), E_FAIL);
    EXPECT_EQ(communication->ConnectDevice(value), -1);
}

TEST(DeviceCommunicationTest, AClaimIsAcceptedWhileAttachedAndEveryoneIsTold)
{
    VX::RCPtr<Communication> communication(new Communication);
    Variant client;
    client.SetInt64(7);
    // The attached flag starts as true, so these two failures come from the missing receiver and
    // not from the device's state.
    EXPECT_FALSE(communication->ClaimActiveClient(7));
    EXPECT_EQ(communication->SetParamValue(Param(ActiveClientParam), client), E_FAIL);

    Receiver receiver;
    communication->SetReceiver(&receiver);
    for (bool attached : {true, false})
    {
        communication->attached = attached;
        // Emptied for each pass, so the size of 1 below counts this pass's announcement alone.
        receiver.received.clear();
        // A claim on a detached device gives 1, which is not a negative error, and is announced
        // too. Attached, the result is 0 and the list carries [7, true]; detached, it is 1 and [7,
        // false].
        EXPECT_EQ(communication->SetParamValue(Param(ActiveClientParam), client), attached ? 0 : 1);

        ASSERT_EQ(receiver.received.size(), 1u);
        Variant outcome;
        int32_t id;
        Variant index;
        ASSERT_EQ(receiver.received[0].GetAt(0, outcome, id, index), 0);
        EXPECT_EQ(id, ActiveClientParam);
        EXPECT_TRUE(index.IsEmpty());
        Variant claimed[2];
        claimed[0].SetInt64(7);
        claimed[1].SetBool(attached);
        Variant expected;
        expected.SetArray(claimed, 2);
        EXPECT_TRUE(outcome == expected);
    }
}

TEST(DeviceCommunicationTest, ANewUserDefinedNameIsPassedOnOnlyWhenItWasTaken)
{
    Receiver receiver;
    Variant name;
    name.SetString("Stage left");

    // The template without the override cannot write the name: the result is -1 and nothing is
    // announced. The receiver is shared with the second half, so its being empty here makes the
    // later count of 1 belong to Communication alone.
    VX::RCPtr<LDeviceCommunicationInterfaceT<2>> plain(new LDeviceCommunicationInterfaceT<2>);
    plain->SetReceiver(&receiver);
    EXPECT_EQ(plain->SetParamValue(Param(UserDefinedNameParam), name), -1);
    EXPECT_TRUE(receiver.received.empty());

    VX::RCPtr<Communication> communication(new Communication);
    communication->SetReceiver(&receiver);
    EXPECT_EQ(communication->SetParamValue(Param(UserDefinedNameParam), name), 0);
    EXPECT_TRUE(communication->userDefinedName == name);
    ASSERT_EQ(receiver.received.size(), 1u);
    Variant value;
    ASSERT_EQ(receiver.received[0].FindValue(Param(UserDefinedNameParam), value), 0);
    EXPECT_TRUE(value == name);
}
}
