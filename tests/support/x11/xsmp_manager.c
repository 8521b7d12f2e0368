/* A minimal X session manager (XSMP over ICE) for end-to-end tests of a client's session-end path.
 *
 * It listens on a local ICE socket, prints the address for SESSION_MANAGER, accepts clients and
 * takes commands from standard input, one a line, acting on every registered client:
 *   shutdown   SaveYourself(save type Both, shutdown, interact style Any, not fast): a logout
 *   cancel     ShutdownCancelled: the logout was called off (by another program, say)
 *   complete   SaveComplete
 *   die        Die
 *   quit       close every connection and end
 * What happens is reported on standard output, one event a line, flushed at once:
 *   listening SESSION_MANAGER-VALUE
 *   registered CLIENT-ID
 *   interact-request / interact-done CANCEL
 *   save-yourself-done SUCCESS
 *   closed        (a client closed its connection or the connection broke)
 *   error TEXT
 * End of input ends the manager as "quit" does. Only local (unix socket) clients are accepted. */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

/* Both limits size the poll arrays in main: 1 for standard input + 8 + 8 = 17 entries. */
#define MAX_CONNECTIONS 8
#define MAX_LISTENERS 8

/* One slot of the connection table. It fills in stages: accept_client sets ice, on_new_client sets
   sms, and on_register_client sets registered. A NULL ice marks a free slot, so forget zeroes the
   whole struct. */
typedef struct {
    IceConn ice;
    SmsConn sms; /* set once the client has set up the SM protocol */
    int registered;
} Client;

static Client clients[MAX_CONNECTIONS];

/* The format must take exactly one string; fixed messages pass "%s" and themselves as the text.
   Without the flush, output to a pipe would sit in the stdio buffer while the test waits for it. */
static void report(const char* format, const char* text) {
    printf(format, text);
    putchar('\n');
    fflush(stdout);
}

/* Serves both for the addresses main listens on and for the peers that connect. NULL counts as not
   local. */
static int is_local(const char* network_id) {
    return network_id != NULL && (strncmp(network_id, "local/", 6) == 0 || strncmp(network_id, "unix/", 5) == 0);
}

/* ICE and SM protocol set-up without authentication data: the peer's address decides. */
static Bool accept_local_host(char* host_name) {
    if (is_local(host_name)) return True;
    report("error refused a client from %s", host_name ? host_name : "(unknown)");
    return False;
}

/* Finds the slot by its SM connection, which on_new_client must have stored first; NULL when no
   slot holds it. */
static Client* client_of(SmsConn sms) {
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (clients[i].sms == sms) return &clients[i];
    return NULL;
}

/* A client that names a previous id keeps it, and one without gets a generated id. Both branches
   yield allocated memory, so the one free below fits either. Returning 0 tells libSM that the
   registration failed. */
static Status on_register_client(SmsConn sms, SmPointer data, char* previous_id) {
    (void)data;
    char* id = previous_id != NULL && previous_id[0] != '\0' ? strdup(previous_id) : SmsGenerateClientID(sms);
    free(previous_id);
    if (id == NULL) return 0;
    SmsRegisterClientReply(sms, id);
    Client* client = client_of(sms);
    /* From here on for_each_client includes this client in commands. */
    if (client != NULL) client->registered = 1;
    report("registered %s", id);
    free(id);
    return 1;
}

/* Permission is granted at once, without queueing behind another client's interaction. The report
   goes out first, so the test sees the request before any result of it. */
static void on_interact_request(SmsConn sms, SmPointer data, int dialog_type) {
    (void)data;
    (void)dialog_type;
    report("%s", "interact-request");
    SmsInteract(sms);
}

static void on_interact_done(SmsConn sms, SmPointer data, Bool cancel) {
    (void)sms;
    (void)data;
    /* 1 means the client wants the logout called off. Nothing is sent to the clients here; the
       test must follow up with the "cancel" command. */
    report("interact-done %s", cancel ? "1" : "0");
}

static void on_save_yourself_request(SmsConn sms, SmPointer data, int save_type, Bool shutdown, int style,
                                     Bool fast, Bool global) {
    (void)sms;
    (void)data;
    (void)save_type;
    (void)shutdown;
    (void)style;
    (void)fast;
    (void)global;
    /* The request is reported but starts no save; SaveYourself goes out on the "shutdown" command. */
    report("%s", "save-yourself-request");
}

/* Phase 2 is granted immediately, without waiting for the other clients to finish their first
   phase. */
static void on_phase2_request(SmsConn sms, SmPointer data) {
    (void)data;
    report("%s", "phase2-request");
    SmsSaveYourselfPhase2(sms);
}

static void on_save_yourself_done(SmsConn sms, SmPointer data, Bool success) {
    (void)sms;
    (void)data;
    /* The next step is left to the test, which sends "complete" or "die" when it chooses. */
    report("save-yourself-done %s", success ? "1" : "0");
}

/* Releases a connection at whatever stage it has reached and frees its slot. The SM layer goes
   first because it runs on top of the ICE connection. Turning off shutdown negotiation makes the
   close immediate instead of asking the peer to agree. */
static void forget(Client* client) {
    if (client->sms != NULL) SmsCleanUp(client->sms);
    if (client->ice != NULL) {
        IceSetShutdownNegotiation(client->ice, False);
        IceCloseConnection(client->ice);
    }
    memset(client, 0, sizeof *client);
}

/* Runs inside IceProcessMessages. Clearing the slot here also tells main, through the NULL ice,
   that "closed" has been reported already. */
static void on_close_connection(SmsConn sms, SmPointer data, int count, char** reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    report("%s", "closed");
    Client* client = client_of(sms);
    if (client != NULL) forget(client);
}

/* The callback owns the array and each property in it, so both are freed. Nothing is kept, which
   is why on_get_properties answers with an empty list. */
static void on_set_properties(SmsConn sms, SmPointer data, int count, SmProp** properties) {
    (void)sms;
    (void)data;
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    free(properties);
}

/* The names and their array belong to the callback as well. */
static void on_delete_properties(SmsConn sms, SmPointer data, int count, char** names) {
    (void)sms;
    (void)data;
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}

static void on_get_properties(SmsConn sms, SmPointer data) {
    (void)data;
    SmsReturnProperties(sms, 0, NULL);
}

/* Called by libSM when a connected client sets up the session protocol. It ties the new SM
   connection to the slot accept_client made for the ICE connection underneath. The failure text is
   allocated because libSM frees it. */
static Status on_new_client(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                            char** failure) {
    (void)data;
    IceConn ice = SmsGetIceConnection(sms);
    Client* client = NULL;
    for (int i = 0; i < MAX_CONNECTIONS && client == NULL; ++i)
        if (clients[i].ice == ice) client = &clients[i];
    if (client == NULL) {
        *failure = strdup("unknown connection");
        return 0;
    }
    client->sms = sms;
    /* Each callback set here needs its bit in the mask below, and the other way round. */
    memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = on_register_client;
    callbacks->interact_request.callback = on_interact_request;
    callbacks->interact_done.callback = on_interact_done;
    callbacks->save_yourself_request.callback = on_save_yourself_request;
    callbacks->save_yourself_phase2_request.callback = on_phase2_request;
    callbacks->save_yourself_done.callback = on_save_yourself_done;
    callbacks->close_connection.callback = on_close_connection;
    callbacks->set_properties.callback = on_set_properties;
    callbacks->delete_properties.callback = on_delete_properties;
    callbacks->get_properties.callback = on_get_properties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

/* libICE's default handler ends the process on a broken connection; here the connection is closed
 * once IceProcessMessages has returned its error. */
static void on_io_error(IceConn ice) { (void)ice; }

/* Stores the connection before its handshake is complete: the handshake goes on in later
   IceProcessMessages calls, and on_new_client then looks the connection up in the table. With all
   8 slots taken, a ninth connection is reported and closed. */
static void accept_client(IceListenObj listener) {
    IceAcceptStatus status;
    IceConn ice = IceAcceptConnection(listener, &status);
    if (ice == NULL || status != IceAcceptSuccess) {
        report("%s", "error accepting a connection failed");
        return;
    }
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        if (clients[i].ice == NULL) {
            clients[i].ice = ice;
            return;
        }
    }
    report("%s", "error too many connections");
    IceCloseConnection(ice);
}

/* Skips clients still in set-up, since session messages make sense after registration. */
static void for_each_client(void (*action)(SmsConn)) {
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (clients[i].sms != NULL && clients[i].registered) action(clients[i].sms);
}

static void send_shutdown(SmsConn sms) { SmsSaveYourself(sms, SmSaveBoth, True, SmInteractStyleAny, False); }

/* Returns 0 when the manager should end. */
static int run_command(const char* line) {
    if (strcmp(line, "shutdown") == 0) {
        for_each_client(send_shutdown);
    } else if (strcmp(line, "cancel") == 0) {
        for_each_client(SmsShutdownCancelled);
    } else if (strcmp(line, "complete") == 0) {
        for_each_client(SmsSaveComplete);
    } else if (strcmp(line, "die") == 0) {
        for_each_client(SmsDie);
    } else if (strcmp(line, "quit") == 0) {
        return 0;
    } else if (line[0] != '\0') {
        report("error unknown command %s", line);
    }
    return 1;
}

/* After set-up a single thread does everything in one poll loop: it reads commands, accepts
   connections and lets libICE process messages, which in turn calls the on_ callbacks. The client
   table therefore needs no lock. */
int main(void) {
    char error[256] = "";
    if (!SmsInitialize("quillmere-tests", "1.0", on_new_client, NULL, accept_local_host, sizeof error, error)) {
        fprintf(stderr, "xsmp_manager: SmsInitialize failed: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(on_io_error);

    int listener_count = 0;
    IceListenObj* listeners = NULL;
    if (!IceListenForConnections(&listener_count, &listeners, sizeof error, error)) {
        fprintf(stderr, "xsmp_manager: cannot listen: %s\n", error);
        return 1;
    }
    /* Only the local transports are announced and served. */
    IceListenObj local[MAX_LISTENERS];
    int local_count = 0;
    /* Listeners for other transports stay open in the full array but are neither polled nor
       announced. */
    for (int i = 0; i < listener_count && local_count < MAX_LISTENERS; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        if (is_local(id)) {
            IceSetHostBasedAuthProc(listeners[i], accept_local_host);
            local[local_count++] = listeners[i];
        }
        free(id);
    }
    if (local_count == 0) {
        fprintf(stderr, "xsmp_manager: no local transport to listen on\n");
        return 1;
    }
    char* address = IceComposeNetworkIdList(local_count, local);
    report("listening %s", address);
    free(address);

    char line[256];
    size_t line_length = 0;
    int running = 1;
    while (running) {
        /* Rebuilt every round: entry 0 is standard input, then the listeners, then the open
           connections. Free slots are skipped, so owners maps an entry back to its client. With 2
           listeners the first connection is entry 3. */
        struct pollfd fds[1 + MAX_LISTENERS + MAX_CONNECTIONS];
        Client* owners[1 + MAX_LISTENERS + MAX_CONNECTIONS] = {0};
        nfds_t count = 0;
        fds[count++] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
        for (int i = 0; i < local_count; ++i)
            fds[count++] = (struct pollfd){.fd = IceGetListenConnectionNumber(local[i]), .events = POLLIN};
        for (int i = 0; i < MAX_CONNECTIONS; ++i) {
            if (clients[i].ice == NULL) continue;
            owners[count] = &clients[i];
            fds[count++] = (struct pollfd){.fd = IceConnectionNumber(clients[i].ice), .events = POLLIN};
        }
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            perror("xsmp_manager: poll");
            break;
        }
        /* A closed pipe can show up as POLLHUP alone; the read then returns 0 and ends the loop. */
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char byte;
            /* Reading single bytes past stdio keeps unread commands in the descriptor, where poll
               can see them. */
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got <= 0) {
                running = 0;
            } else if (byte == '\n' || line_length + 1 >= sizeof line) {
                line[line_length] = '\0';
                line_length = 0;
                /* After "quit" the rest of this round still runs before the loop ends. */
                running = run_command(line);
            } else {
                line[line_length++] = byte;
            }
        }
        for (int i = 0; i < local_count; ++i)
            if (fds[1 + i].revents & POLLIN) accept_client(local[i]);
        /* Connections accepted just above are not in fds yet; they join in the next round. */
        for (nfds_t i = 1 + (nfds_t)local_count; i < count; ++i) {
            Client* client = owners[i];
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || client->ice == NULL) continue;
            const IceProcessMessagesStatus status = IceProcessMessages(client->ice, NULL, NULL);
            /* A NULL ice means on_close_connection has already reported and cleared the client;
               without this test "closed" would appear twice. */
            if (status != IceProcessMessagesSuccess && client->ice != NULL) {
                report("%s", "closed");
                forget(client);
            }
        }
    }

    /* Connections closed here produce no "closed" line. */
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (clients[i].ice != NULL) forget(&clients[i]);
    /* Takes the full array from IceListenForConnections, including the listeners left out of
       local. */
    IceFreeListenObjs(listener_count, listeners);
    return 0;
}
