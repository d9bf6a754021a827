; Shared by the host I/O programs (.include "hostcall.s"): the request block and the routine that
; raises one request. The including program defines RAISE: 0 raises a request with INFORM, 1 by
; writing the block's address at debug-unit base + 2052.
        .equ iob, 0x80002000    ; the 64-byte request block
        .equ DCUINFORM, 0x3804  ; debug-unit base 0x3000 + 2052

; hostcall: A = request code, B = argument 1, C = argument 2. Fills the request block, raises it and
; waits until the host has answered (the request word reads 0), so that a reply given later (a
; console line typed under the debugger) is waited for as well. Returns A = result, B = status.
hostcall:
        ajw -4
        ; the call saved the return address at 4 and A, B, C at 5, 6, 7
        ldl 5
        ldc iob
        stnl 6                  ; request code (byte 24)
        ldl 6
        ldc iob
        stnl 7                  ; argument 1 (byte 28)
        ldl 7
        ldc iob
        stnl 8                  ; argument 2 (byte 32)
        ldc 1
        ldc iob
        stnl 5                  ; the request word (byte 20), set last
        ldc RAISE
        cj hinform
        ldc iob
        ldc DCUINFORM
        stnl 0
        j hwait
hinform:
        ldc iob
        opr 10000               ; INFORM, A = the block
hwait:  ldc iob
        ldnl 5
        cj hdone
        j hwait
hdone:  ldc iob
        ldnl 11                 ; status (byte 44)
        ldc iob
        ldnl 8                  ; result (byte 32)
        ajw 4
        ret

; hostend: raises code 32 (the program has ended; never answered) and stays here.
hostend:
        ldc 32
        ldc iob
        stnl 6
        ldc 1
        ldc iob
        stnl 5
        ldc iob
        opr 10000
hstay:  j hstay
