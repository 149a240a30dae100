#include "store/ApolloEnv1.h"

#include "store/TodoApollo.h"

namespace store {

void ApolloEnv1::Apply(TodoApollo& apollo) const {
    apollo.SetDeleted(Deleted);
}

}  // namespace store
