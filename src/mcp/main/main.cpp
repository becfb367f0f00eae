// vesk-mcp: the agent tool server that an agent CLI starts over standard input and output.
// It speaks MCP to the CLI and forwards every tool call to the running application over its
// tool socket. Command-line arguments are ignored; nothing is ever written to standard error.
#include "common/std/unix_socket.h"
#include "mcp/mcp_server.h"

#include <unistd.h>

int main()
{
    // A closed standard output or a vanished application must end in an error return, never
    // in a signal.
    vesk::UnixSocket::ignoreSigpipe();
    const std::string socketPath = vesk::mcp::socketPathFromEnvironment();
    vesk::mcp::catalogue();
    const vesk::mcp::McpServer server(vesk::mcp::tileFromEnvironment(), [&](const vesk::mcp::Json& request, int abandon) {
        return vesk::mcp::ask(socketPath, request, vesk::mcp::kAnswerWait, abandon);
    });
    return server.run(STDIN_FILENO, STDOUT_FILENO);
}
