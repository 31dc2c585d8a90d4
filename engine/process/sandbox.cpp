#include "engine/process/sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace players {

namespace {

struct Filter {
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    ~Filter()
    {
        if (context)
            seccomp_release(context);
    }
    bool ok = context != nullptr;

    void refuse(int error, int call)
    {
        ok = ok && seccomp_rule_add(context, SCMP_ACT_ERRNO(error), call, 0) == 0;
    }
    void refuse(int error, int call, scmp_arg_cmp condition)
    {
        ok = ok && seccomp_rule_add(context, SCMP_ACT_ERRNO(error), call, 1, condition) == 0;
    }
};

} // namespace

QString enterSandbox(SandboxNetwork network)
{
    // Nothing it runs from now on may gain what this process has not: a filter needs it.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return QStringLiteral("no new privileges: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    Filter filter;
    const auto self = scmp_datum_t(::getpid());

    // Programs, and processes of its own: threads alone. clone3 hides its flags from a filter;
    // answered as a kernel without it, the C library falls back to clone.
    filter.refuse(EPERM, SCMP_SYS(execve));
    filter.refuse(EPERM, SCMP_SYS(execveat));
    filter.refuse(EPERM, SCMP_SYS(fork));
    filter.refuse(EPERM, SCMP_SYS(vfork));
    filter.refuse(ENOSYS, SCMP_SYS(clone3));
    filter.refuse(EPERM, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));

    // The network: local sockets alone; for a stream, the internet's as well (its name lookups
    // too), and no other family: no netlink, no packet sockets.
    if (network == SandboxNetwork::LocalOnly) {
        filter.refuse(EACCES, SCMP_SYS(socket), SCMP_A0(SCMP_CMP_NE, AF_UNIX));
    } else {
        static_assert(AF_UNIX < AF_INET && AF_INET < AF_INET6);
        for (int family = 0; family < AF_INET6; ++family)
            if (family != AF_UNIX && family != AF_INET)
                filter.refuse(EACCES, SCMP_SYS(socket), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(family)));
        filter.refuse(EACCES, SCMP_SYS(socket), SCMP_A0(SCMP_CMP_GT, AF_INET6));
    }

    // New files, and changes to the names of files there are.
    filter.refuse(EPERM, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT));
    filter.refuse(EPERM, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT));
    filter.refuse(EPERM, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, __O_TMPFILE, __O_TMPFILE));
    filter.refuse(EPERM, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, __O_TMPFILE, __O_TMPFILE));
    filter.refuse(ENOSYS, SCMP_SYS(openat2)); // its flags lie in memory a filter cannot read
    for (const int call : {SCMP_SYS(creat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(mknod), SCMP_SYS(mknodat),
                           SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(rename),
                           SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(unlink), SCMP_SYS(unlinkat),
                           SCMP_SYS(rmdir), SCMP_SYS(truncate)})
        filter.refuse(EPERM, call);

    // Other processes: no tracing, no reading or writing their memory, no signals but to itself.
    for (const int call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                           SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_send_signal), SCMP_SYS(pidfd_getfd), SCMP_SYS(tkill)})
        filter.refuse(EPERM, call);
    filter.refuse(EPERM, SCMP_SYS(kill), SCMP_A0(SCMP_CMP_NE, self));
    filter.refuse(EPERM, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_NE, self));
    filter.refuse(EPERM, SCMP_SYS(rt_sigqueueinfo), SCMP_A0(SCMP_CMP_NE, self));
    filter.refuse(EPERM, SCMP_SYS(rt_tgsigqueueinfo), SCMP_A0(SCMP_CMP_NE, self));

    // On every thread the process has already: mpv's start their work before the filter comes.
    filter.ok = filter.ok && seccomp_attr_set(filter.context, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    if (!filter.ok)
        return QStringLiteral("the sandbox's filter could not be built");
    if (const int error = seccomp_load(filter.context); error != 0)
        return QStringLiteral("the sandbox could not be entered: %1").arg(QString::fromLocal8Bit(strerror(-error)));
    return QString();
}

} // namespace players
