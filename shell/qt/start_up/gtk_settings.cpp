/*
 * Drives GLib's default main context from Qt's event loop, one pass at a time. A pass dispatches
 * what is ready, asks GLib which descriptors and timeout it would poll next, and arms socket
 * notifiers and a timer for them; either one firing starts the next pass.
 */
#include "shell/qt/start_up/gtk_settings.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <glib.h>

#include <dlfcn.h>

#include <vector>

namespace tindrel {

namespace {

bool GtkLoaded()
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking never
    // loads GTK.
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (gtk == nullptr)
        return false;
    // A successful dlopen counts as a reference even with RTLD_NOLOAD; this gives it back.
    dlclose(gtk);
    return true;
}

class GLibContextWatch final : public QObject {
public:
    explicit GLibContextWatch(QObject* parent) : QObject(parent)
    {
        due_.setSingleShot(true);
        connect(&due_, &QTimer::timeout, this, [this] { Run(); });
        Run();
    }

private:
    // Everything that is ready now, then what to wait for: sources come and go as they run.
    void Run()
    {
        GMainContext* context = g_main_context_default();
        while (g_main_context_iteration(context, FALSE)) {
        }
        // Prepare, query and check require that this thread owns the context.
        if (!g_main_context_acquire(context))
            return;
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        std::vector<GPollFD> fds(8);
        for (;;) {
            // The result is the number of descriptors needed, even beyond the array: 11 against
            // room for 8 grows the vector and asks again.
            const gint n = g_main_context_query(context, priority, &timeout, fds.data(),
                                                static_cast<gint>(fds.size()));
            if (n <= static_cast<gint>(fds.size())) {
                fds.resize(static_cast<std::size_t>(n));
                break;
            }
            fds.resize(static_cast<std::size_t>(n));
        }
        // Nothing was polled: this only ends the iteration that prepare began.
        if (g_main_context_check(context, priority, fds.data(), static_cast<gint>(fds.size())))
            g_main_context_dispatch(context);
        g_main_context_release(context);

        QHash<int, QSocketNotifier*> watched;
        for (const GPollFD& fd : fds) {
            if ((fd.events & G_IO_IN) == 0 || watched.contains(fd.fd))
                continue;
            // Taking reused notifiers out leaves only the stale ones behind: with 5 and 7 watched
            // and 5 and 9 wanted, 7 remains to be deleted.
            QSocketNotifier* notifier = notifiers_.take(fd.fd);
            if (notifier == nullptr) {
                notifier = new QSocketNotifier(fd.fd, QSocketNotifier::Read, this);
                connect(notifier, &QSocketNotifier::activated, this, [this] { Run(); });
            }
            watched.insert(fd.fd, notifier);
        }
        for (QSocketNotifier* gone : std::as_const(notifiers_))
            gone->deleteLater();  // one may be the notifier that called
        notifiers_ = watched;
        // GLib gives -1 when no source has a timeout; 0 means run again as soon as Qt's loop
        // turns.
        if (timeout >= 0)
            due_.start(timeout);
        else
            due_.stop();
    }

    QHash<int, QSocketNotifier*> notifiers_;
    QTimer due_;
};

} // namespace

void FollowGtkSettings(QObject* parent)
{
    if (GtkLoaded())
        new GLibContextWatch(parent);
}

} // namespace tindrel
