; Returns at once: a RET from the start reaches the INT 20h of its PSP.
        org 100h
        ret
