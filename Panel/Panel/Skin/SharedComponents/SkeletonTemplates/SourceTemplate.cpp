// $ClassName$: see $ClassNameNoL$.h.
#include "AppControls_pch.h"
#include "$ClassNameNoL$.h"

$ClassName$::$ClassName$(const ControlRCPtr & parentRCPtr, const StringW & name)
	: Base(parentRCPtr, name)
{
}

HRESULT $ClassName$::Initialize()
{
	HRESULT result = Base::Initialize();
	if (result < 0)
		return result;
	// Made before the parts are looked up, as their handlers are registered with it.
	mNotificationHandlerRCPtr = new LSkeletonNotificationHandler<$ClassName$>(this);
	try
	{
$ChildrenDefinitions$
$ChildrenNotifiations$
	}
	catch (const std::exception &)
	{
		// A standard exception from the lookup ends here as a failure code and does not reach the
		// caller.
		return E_FAIL;
	}
	return S_OK;
}

void $ClassName$::ReceiveNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr)
{
	// The pointer is null until Initialize has passed its base step. What is not handled here goes
	// on to the base.
	if (mNotificationHandlerRCPtr && IsCreated() && mNotificationHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr))
		return;
	Base::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

HRESULT $ClassName$::UnregisterNotification(const NotificationDistributorRCPtr & distributorRCPtr, VX::NotificationID id)
{
	// Both the handler object and the base are told; the result is the base's alone.
	if (mNotificationHandlerRCPtr)
		mNotificationHandlerRCPtr->UnregisterHandler(distributorRCPtr.Get(), id);
	return Base::UnregisterNotification(distributorRCPtr, id);
}

$ChildrenNotificationMethods$
