#include <pthread.h>

#include "core/thread_name.h"

namespace ksound {

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace ksound
