/* A session manager for one client, enough to log out: it writes the SESSION_MANAGER value to
 * the file named first, waits for a client to register and for the file named second to appear,
 * then asks the client to save for a shutdown and, once it has saved, to die. It prints what it
 * sees and ends when the client goes. */
#include <X11/SM/SMlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

// Set by newClient() and used by main() to send the save request; the ICE connection below it is
// what main() waits on and reads from.
static SmsConn client;
static IceConn connection;
// Together they let main() ask once, and not before registerClient() has answered the client.
static int registered, asked;

// Serves both the session protocol, through SmsInitialize, and the ICE listeners. True accepts the
// host whatever its name is.
static Bool anyHost(char *host) { (void)host; return True; }

static Status registerClient(SmsConn c, SmPointer data, char *previousId)
{
    (void)data;
    // The callback owns this string. It is null for a client that names no earlier session, which
    // free() allows.
    free(previousId);
    char *id = SmsGenerateClientID(c);
    SmsRegisterClientReply(c, id); /* keeps a copy */
    free(id);
    registered = 1;
    printf("registered\n");
    // Output to a pipe or file is buffered, so without the flush a reader waiting for this line
    // would not see it in time.
    fflush(stdout);
    return 1;
}
// With one client there is no other dialog to wait for, so the turn to interact is given at once.
static void interactRequest(SmsConn c, SmPointer data, int dialogType) { (void)data; (void)dialogType; SmsInteract(c); }
static void interactDone(SmsConn c, SmPointer data, Bool cancel) { (void)c; (void)data; (void)cancel; }
static void saveRequest(SmsConn c, SmPointer data, int type, Bool shutdown, int style, Bool fast, Bool global)
{
    (void)c; (void)data; (void)type; (void)shutdown; (void)style; (void)fast; (void)global;
}
// Phase 2 normally waits until the other clients have saved; here there are none, so it starts
// right away.
static void phase2Request(SmsConn c, SmPointer data) { (void)data; SmsSaveYourselfPhase2(c); }
// The client is told to die whether or not its save succeeded; the printed yes or no is what tells
// the two apart.
static void saveDone(SmsConn c, SmPointer data, Bool success)
{
    (void)data;
    printf("saved %s\n", success ? "yes" : "no");
    fflush(stdout);
    SmsDie(c);
}
// Ends the whole program from inside IceProcessMessages, so main() never goes back to a connection
// that has been cleaned up.
static void closeConnection(SmsConn c, SmPointer data, int count, char **reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    SmsCleanUp(c);
    printf("closed\n");
    fflush(stdout);
    exit(0);
}
static void setProperties(SmsConn c, SmPointer data, int count, SmProp **props)
{
    (void)c; (void)data;
    // The properties and their array belong to the callback. Nothing is stored, which is why
    // getProperties() answers with a count of 0.
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}
static void deleteProperties(SmsConn c, SmPointer data, int count, char **names)
{
    (void)c; (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}
static void getProperties(SmsConn c, SmPointer data) { (void)data; SmsReturnProperties(c, 0, NULL); }

// SMlib calls this for a new client. The mask must name each callback filled in below, and a
// nonzero result accepts the client.
static Status newClient(SmsConn c, SmPointer data, unsigned long *mask, SmsCallbacks *cb, char **failure)
{
    (void)data; (void)failure;
    client = c;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveRequest;
    cb->save_yourself_phase2_request.callback = phase2Request;
    cb->save_yourself_done.callback = saveDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    char error[256];
    if (!SmsInitialize("minism", "1.0", newClient, NULL, anyHost, sizeof error, error)) {
        fprintf(stderr, "minism: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        fprintf(stderr, "minism: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    // Written once the listeners are open, so whoever reads the addresses from the file can
    // connect straight away.
    FILE *out = fopen(argv[1], "w");
    char *ids = IceComposeNetworkIdList(count, listeners);
    fprintf(out, "%s\n", ids);
    fclose(out);
    free(ids);

    // The 120 seconds cover the whole run, from waiting for a client to its end.
    const time_t deadline = time(NULL) + 120;
    while (time(NULL) < deadline) {
        // select() overwrites the set with the descriptors that are ready, so it is built anew on
        // each pass.
        fd_set fds;
        FD_ZERO(&fds);
        int top = 0;
        for (int i = 0; i < count; ++i) {
            const int fd = IceGetListenConnectionNumber(listeners[i]);
            FD_SET(fd, &fds);
            top = fd > top ? fd : top;
        }
        if (connection) {
            const int fd = IceConnectionNumber(connection);
            FD_SET(fd, &fds);
            top = fd > top ? fd : top;
        }
        // At most a tenth of a second, because the file named second is looked for between waits
        // and its appearance wakes nothing.
        struct timeval wait = {0, 100000};
        if (select(top + 1, &fds, NULL, NULL, &wait) > 0) {
            for (int i = 0; i < count; ++i) {
                if (!FD_ISSET(IceGetListenConnectionNumber(listeners[i]), &fds))
                    continue;
                IceAcceptStatus status;
                IceConn accepted = IceAcceptConnection(listeners[i], &status);
                if (!accepted)
                    continue;
                IceConnectStatus state;
                // A new connection starts as pending. Its messages are processed here until the
                // handshake is accepted or fails.
                while ((state = IceConnectionStatus(accepted)) == IceConnectPending)
                    IceProcessMessages(accepted, NULL, NULL);
                if (state == IceConnectAccepted)
                    connection = accepted;
                else
                    IceCloseConnection(accepted);
            }
            // A client that goes without a closing message shows up as an I/O error. It is
            // reported like an orderly close, also with status 0.
            if (connection && FD_ISSET(IceConnectionNumber(connection), &fds)
                && IceProcessMessages(connection, NULL, NULL) == IceProcessMessagesIOError) {
                printf("closed\n");
                fflush(stdout);
                return 0;
            }
        }
        if (registered && !asked && access(argv[2], F_OK) == 0) {
            // The client is to save everything for a shutdown, may show any dialog and need not
            // hurry. Its answer arrives in saveDone().
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
            asked = 1;
            printf("asked\n");
            fflush(stdout);
        }
    }
    fprintf(stderr, "minism: timed out\n");
    return 1;
}
