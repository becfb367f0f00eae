// vesk-mcp: the agent tool server started by the agent CLI over standard input and output.
int main()
{
    return 0;
}
