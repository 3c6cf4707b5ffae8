#pragma once
// $ClassName$: a control class of the application's own, derived from $BaseName$. Its parts
// are the sub-controls of its skin, looked up by name when it is initialised; each part's
// value changes come to its handler.
#include "ZIZizuzorir/Controls/GeneratedCodeSupport.h"
#include "$BaseNameNoL$.h"

class $ClassName$ : public $BaseName$
{
public:
	using Base = $BaseName$;

	$ClassName$(const ControlRCPtr & parentRCPtr, const StringW & name);

	// Looks up the parts and registers their handlers: the base's failure, or E_FAIL when a
	// part is missing.
	HRESULT Initialize() override;
	// What is received goes to this class's handlers first.
	void ReceiveNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr) override;
	HRESULT UnregisterNotification(const NotificationDistributorRCPtr & distributorRCPtr, VX::NotificationID id) override;

protected:
$ChildrenNotificationDeclarations$
$ChildrenDeclarations$
	RCPtr<LSkeletonNotificationHandler<$ClassName$>>	mNotificationHandlerRCPtr;
};

using $ClassNameNoL$RCPtr = RCPtr<$ClassName$>;
