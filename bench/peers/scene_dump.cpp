// scene_dump.cpp: dumps the intro's scene for the peer renderers.
int main()
{
    return 0;
}
