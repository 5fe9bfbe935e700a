select
    order_id,
    customer_id,
    order_date,
    status,
    amount,
    status = 'returned' as is_returned
from {{ ref('stg_orders') }}
