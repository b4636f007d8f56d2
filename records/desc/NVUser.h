// Users of a record: what holds on to a record (a field descriptor whose
// values it supplies, a window that shows it). A record refuses destruction
// while it has users.
#pragma once

#include "support/TextUtl.h"

namespace nv {

class TComponent;

class TNVUser {
 public:
  virtual ~TNVUser() = default;
  // The component behind this user, if it is one: the refusal message names
  // it by its Name ("TComponent" when it has none); any other user is
  // listed as "TObject".
  virtual const TComponent* UserComponent() const { return nullptr; }
};

// A record as its users see it: the descriptors below the record object
// register through this.
class TNVUserHost {
 public:
  virtual TRecID UserHostRecID() const = 0;
  virtual void RegisterUser(TNVUser* user) = 0;
  // 4018 when the user is not registered.
  virtual void UnregisterUser(TNVUser* user) = 0;

 protected:
  ~TNVUserHost() = default;
};

}  // namespace nv
